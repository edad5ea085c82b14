// How the thread that reads frames is to read the answer to a request of the runtime. The peer names the requests
// whose answers are only to be checked, before it sends them; the reader takes the name when the answer comes.
// Safe on any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "base/string_map.h"

namespace galvertine::protocol {

enum class AnswerForm {
  // Built whole.
  Value,
  // Checked in full, as every answer is, but built only as far as the members of the result: an array among them
  // stands for the number of its elements, an object for an empty object. For an answer that is asked for and not read.
  Outline,
};

// The depth of a frame's header that an Outline answer is built to: the header, its result and the result's members.
inline constexpr std::size_t kOutlineBuiltDepth = 2;

class AnswerForms {
 public:
  void expect(std::string id, AnswerForm form);
  // The form that was expected for `id`, which is then forgotten: Value when none was.
  AnswerForm take(std::string_view id);
  void forget(std::string_view id) { take(id); }
  // Cheap, so that the reader looks for nothing while every answer is to be built whole.
  bool is_empty() const { return count_.load(std::memory_order_acquire) == 0; }

 private:
  std::mutex mutex_;
  base::StringMap<AnswerForm> forms_;
  std::atomic<std::size_t> count_ = 0;
};

}  // namespace galvertine::protocol
