/*
 * Gives access to the time and frame of an event without the caller knowing which kind it is, and
 * builds or marks batches that report a failure.
 */
#include "trace_broker/trace_batch.h"

#include <utility>

namespace galvertine::trace_broker {

std::string_view to_string(TimerEventKind kind) {
  switch (kind) {
    case TimerEventKind::Install: return "TimerInstall";
    case TimerEventKind::Fire: return "TimerFire";
    case TimerEventKind::Remove: return "TimerRemove";
  }
  std::unreachable();
}

std::uint64_t event_time_us(const ProjectedTraceEvent& event) {
  return std::visit([](const auto& alternative) { return alternative.ts_us; }, event);
}

const std::optional<std::string>& event_frame(const ProjectedTraceEvent& event) {
  // The spelled-out return type keeps this a reference into the event instead of a copy, so it is
  // valid only while the event lives.
  return std::visit([](const auto& alternative) -> const auto& { return alternative.frame; }, event);
}

TraceBatch TraceBatch::failed(std::optional<std::string> context_key, TraceFailure failure) {
  return {.context_key = std::move(context_key), .failures = {failure}, .complete = false};
}

void TraceBatch::fail(TraceFailure failure) {
  failures.insert(failure);
  complete = false;
}

}  // namespace galvertine::trace_broker
