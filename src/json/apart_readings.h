// The arrays of a text that a parse reads apart, on other threads, while it reads the rest; for the parse alone.
#pragma once

#include <array>
#include <atomic>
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

// The watched names of the value whose text is `parts`, one after another, as a parse of it into
// `options.diverted_to` meets them; nothing when that parse refuses it. No part ends inside a character.
std::optional<std::uint32_t> read_parts(std::span<const std::string_view> parts, const ParseOptions& options);

// The ranges of one array, read apart, and how many of them are still being read.
struct ApartRanges {
  ApartRanges(std::unique_ptr<RangeSinks> ranges, std::size_t count) : sinks(std::move(ranges)), unread(count) {}

  // Null for a value that is skipped.
  std::unique_ptr<RangeSinks> sinks;
  std::atomic<std::size_t> unread;
  std::atomic<bool> refused = false;

  // After a range has been read. Once all of them have, and none was refused, they are joined.
  void read_one(bool is_refused) {
    if (is_refused) refused = true;
    if (unread.fetch_sub(1) == 1 && !refused && sinks) sinks->join();
  }
};

// An array of a text, or a range of one, read apart from the rest of it.
struct ApartArray {
  // The text, and the brackets that a range lacks.
  std::string_view text;
  bool opens = false;
  bool closes = false;
  std::size_t max_depth = 0;
  // Of a whole array: null for a value that is skipped.
  std::unique_ptr<ValueSink> sink;
  // Of a range: the array's ranges, and which of them it is.
  std::shared_ptr<ApartRanges> ranges;
  std::size_t range = 0;
  // The watched names that it has, once it is read; nothing when it was refused.
  std::optional<std::uint32_t> names_met;

  ValueSink* target() const {
    if (ranges) return ranges->sinks ? &ranges->sinks->range(range) : nullptr;
    return sink.get();
  }
  // Lets go of what it read into.
  void release() {
    sink = nullptr;
    ranges = nullptr;
  }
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

  // The ranges of one array, each a text of its own; they are joined by the thread that reads the last of them.
  void add_ranges(std::span<const ApartArray> ranges, std::unique_ptr<RangeSinks> sinks) {
    const auto joined = std::make_shared<ApartRanges>(std::move(sinks), ranges.size());
    for (std::size_t index = 0; index < ranges.size(); ++index) {
      add({.text = ranges[index].text,
           .opens = ranges[index].opens,
           .closes = ranges[index].closes,
           .max_depth = ranges[index].max_depth,
           .ranges = joined,
           .range = index});
    }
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
      array.release();
    }
    return names_met;
  }

  // Leaves what nobody has begun, and waits for the rest, which the sink's next reading then overwrites.
  void abandon() {
    std::unique_lock lock(mutex_);
    begun_ = arrays_.size();
    ended_.wait(lock, [&] { return reading_ == 0; });
    for (ApartArray& array : arrays_) array.release();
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
    ValueSink* target = array.target();
    const ParseOptions options{.max_depth = array.max_depth,
                               .repeated_members = repeated_members_,
                               .watched_names = watched_names_,
                               .diverted_to = target ? target : &skipped};
    const std::array<std::string_view, 3> parts = {array.opens ? "[" : "", array.text, array.closes ? "]" : ""};
    array.names_met = read_parts(parts, options);
    if (array.ranges) array.ranges->read_one(!array.names_met);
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
