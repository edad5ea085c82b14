// What the broker keeps of a Chrome trace, in the form in which it reaches one browser context: long tasks and timer
// events, with the codes of whatever went wrong while they were gathered.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "trace_broker/trace_failure.h"

namespace galvertine::trace_broker {

// Context keys, session keys and the ids of targets, frames and timers come from outside, so their size is bounded.
inline constexpr std::size_t kMaxIdBytes = 512;

constexpr bool is_valid_id(std::string_view id) {
  return !id.empty() && id.size() <= kMaxIdBytes;
}

// The thread that an event ran on. An event has one only when the trace gave both numbers.
struct TraceThread {
  std::int64_t pid = 0;
  std::int64_t tid = 0;

  auto operator<=>(const TraceThread&) const = default;
};

// A task that kept a thread busy for 50 ms or more.
struct TaskSlice {
  std::optional<std::string> frame;
  std::uint64_t ts_us = 0;
  std::uint64_t dur_us = 0;

  bool operator==(const TaskSlice&) const = default;
};

enum class TimerEventKind : std::uint8_t { Install, Fire, Remove };

// The trace's own name: "TimerInstall", "TimerFire" or "TimerRemove".
std::string_view to_string(TimerEventKind kind);

struct TimerEvent {
  TimerEventKind kind = TimerEventKind::Install;
  std::optional<TraceThread> thread;
  std::optional<std::string> timer_id;
  std::optional<std::string> frame;
  std::uint64_t ts_us = 0;
  std::optional<std::uint64_t> timeout_ms;
  std::optional<bool> single_shot;

  bool operator==(const TimerEvent&) const = default;
};

using ProjectedTraceEvent = std::variant<TaskSlice, TimerEvent>;

std::uint64_t event_time_us(const ProjectedTraceEvent& event);
const std::optional<std::string>& event_frame(const ProjectedTraceEvent& event);

struct TraceBatch {
  std::vector<ProjectedTraceEvent> events;
  std::optional<std::string> context_key;
  TraceFailureSet failures;
  // True while nothing has made the data doubtful. A batch can carry a code and still be complete.
  bool complete = true;

  // An incomplete batch that carries one code and no events.
  static TraceBatch failed(std::optional<std::string> context_key, TraceFailure failure);

  // Adds the code and marks the batch incomplete.
  void fail(TraceFailure failure);

  bool operator==(const TraceBatch&) const = default;
};

}  // namespace galvertine::trace_broker
