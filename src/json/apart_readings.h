// The arrays of a text that a parse reads apart, on other threads, while it reads the rest; for the parse alone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "json/events.h"
#include "json/parse.h"

namespace galvertine::json {

// A value read apart whose reader is not wanted: it is only checked.
class SkippedValue final : public ValueSink, ValueReader {
 public:
  ValueReader& start() override { return *this; }
  void finish() override {}
  void scalar(const Scalar&) override {}
};

// An array of a text, read apart from the rest of it.
struct ApartArray {
  std::string_view text;
  std::size_t max_depth = 0;
  // Null for a value that is skipped.
  std::unique_ptr<ValueSink> sink;
  // The watched names that it has, once it is read; nothing when it was refused.
  std::optional<std::uint32_t> names_met;
};

// The arrays that one parse hands out, and the threads that read them. The parse and every thread that it asks take the
// next array that nobody has begun, in the order of the text, until none is left.
class ApartReadings : public std::enable_shared_from_this<ApartReadings> {
 public:
  ApartReadings(const ParseOptions& options, SpareThreads& threads)
      : repeated_members_(options.repeated_members), watched_names_(options.watched_names), threads_(threads) {}

  void add(ApartArray array) {
    {
      const std::lock_guard lock(mutex_);
      arrays_.push_back(std::move(array));
    }
    threads_.run([readings = shared_from_this()] { readings->read_unbegun(); });
  }

  // Reads what nobody has begun and waits for the rest: the watched names of all, or nothing when one was refused.
  std::optional<std::uint32_t> finish() {
    read_unbegun();
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return reading_ == 0; });
    // Every sink is let go here, refused or not, so that no late job is left holding one.
    std::optional<std::uint32_t> names_met = 0;
    for (ApartArray& array : arrays_) {
      names_met = names_met && array.names_met ? std::optional(*names_met | *array.names_met) : std::nullopt;
      array.sink = nullptr;
    }
    return names_met;
  }

  // Leaves what nobody has begun, and waits for the rest, which the sink's next reading then overwrites.
  void abandon() {
    std::unique_lock lock(mutex_);
    begun_ = arrays_.size();
    ended_.wait(lock, [&] { return reading_ == 0; });
    for (ApartArray& array : arrays_) array.sink = nullptr;
  }

 private:
  void read_unbegun() {
    while (ApartArray* array = begin_next()) {
      read(*array);
      const std::lock_guard lock(mutex_);
      if (--reading_ == 0) ended_.notify_all();
    }
  }

  ApartArray* begin_next() {
    const std::lock_guard lock(mutex_);
    if (begun_ == arrays_.size()) return nullptr;
    ++reading_;
    return &arrays_[begun_++];
  }

  void read(ApartArray& array) const {
    SkippedValue skipped;
    const ParseOptions options{.max_depth = array.max_depth,
                               .repeated_members = repeated_members_,
                               .watched_names = watched_names_,
                               .diverted_to = array.sink ? array.sink.get() : &skipped};
    auto parsed = parse_noting_names(array.text, options);
    if (parsed) array.names_met = parsed->names_met;
  }

  const RepeatedMembers repeated_members_;
  const std::span<const std::string_view> watched_names_;
  SpareThreads& threads_;
  std::mutex mutex_;
  std::condition_variable ended_;
  // Stays where it is as it grows, while others read what it holds.
  std::deque<ApartArray> arrays_;
  std::size_t begun_ = 0;
  std::size_t reading_ = 0;
};

}  // namespace galvertine::json
