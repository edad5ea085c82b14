// The record of one Chrome trace while it is being gathered, and its reduction to a list of events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "trace_broker/ledger/ownership_registry.h"
#include "trace_broker/trace_batch.h"

namespace galvertine::trace_broker {

// A stretch of one thread's time.
struct ThreadSpan {
  std::optional<TraceThread> thread;
  std::optional<std::string> frame;
  std::uint64_t ts_us = 0;
  std::uint64_t dur_us = 0;

  bool operator==(const ThreadSpan&) const = default;
};

// What was kept of a trace's events, each list in order of arrival.
struct TraceRecords {
  std::vector<ThreadSpan> busy_slices;
  // Every event that named a frame. Chrome's tasks name none, so these say whose work a busy slice was.
  std::vector<ThreadSpan> frame_activity;
  std::vector<TimerEvent> timer_events;

  std::size_t size() const { return busy_slices.size() + frame_activity.size() + timer_events.size(); }
};

struct TraceCapture {
  enum class Phase { Running, Completed };

  Phase phase = Phase::Running;
  TraceRecords records;
  std::size_t examined_events = 0;
  TraceFailureSet failures;

  // The owners at the start of the trace and those recorded since. Nothing is released here, so the events of a frame
  // that went away during the trace are still routed.
  TraceOwnershipRegistry registry;
  // The contexts that were registered when the trace started.
  std::set<std::string> context_keys;
};

// The timer events and busy slices in order of time. A slice without a frame takes the frame of the activity
// inside it, when that is unambiguous.
std::vector<ProjectedTraceEvent> project_events(TraceRecords records);

}  // namespace galvertine::trace_broker
