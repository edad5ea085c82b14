// How the thread that reads frames is to read the answer to a request of the runtime. The peer names the requests
// whose answers are only to be checked, before it sends them; the reader takes the name when the answer comes.
// Safe on any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/string_map.h"
#include "json/events.h"

namespace galvertine::protocol {

enum class AnswerForm {
  // Built whole.
  Value,
  // Checked in full, as every answer is, but built only as far as the members of the result: an array among them
  // stands for the number of its elements, an object for an empty object. For an answer that is asked for and not read.
  Outline,
  // Handed to a sink event by event as the frame is parsed, and null in the reply: for a large answer that is read
  // once and reduced. Where the reader cannot stream it (the SDK wrote the id after the result, or the result holds
  // what decoding would change), the sink's reading is left incomplete and the reply holds the result built whole;
  // but an answer whose text was let go of as it was read cannot be built again, and one that holds what decoding would
  // change fails instead (see read_response()).
  Streamed,
};

// What the reader is to do with one answer.
struct ExpectedAnswer {
  // NOLINTNEXTLINE(google-explicit-constructor, hicpp-explicit-conversions): a form alone needs no sink.
  ExpectedAnswer(AnswerForm form = AnswerForm::Value) : form(form) {}
  explicit ExpectedAnswer(std::shared_ptr<json::ValueSink> streamed_to)
      : form(AnswerForm::Streamed), sink(std::move(streamed_to)) {}
  // Streamed to a sink that reads nothing: the answer is checked as it arrives and its text let go of as it is read, so
  // that a large one that nobody waits for any more is never held whole. One that holds a wrapper fails as a streamed
  // answer does, where its caller could not have read it either.
  static ExpectedAnswer checked_only();

  AnswerForm form;
  std::shared_ptr<json::ValueSink> sink;  // for Streamed
};

// The depth of a frame's header that an Outline answer is built to: the header, its result and the result's members.
inline constexpr std::size_t kOutlineBuiltDepth = 2;

class AnswerForms {
 public:
  void expect(std::string id, ExpectedAnswer expected);
  // What was expected for `id`, which is then forgotten: Value when nothing was.
  ExpectedAnswer take(std::string_view id);
  void forget(std::string_view id) { take(id); }
  // Cheap, so that the reader looks for nothing while every answer is to be built whole.
  bool is_empty() const { return count_.load(std::memory_order_acquire) == 0; }

 private:
  std::mutex mutex_;
  base::StringMap<ExpectedAnswer> forms_;
  std::atomic<std::size_t> count_ = 0;
};

}  // namespace galvertine::protocol
