// Reads Chrome's Tracing events into a capture. Only frame activity, long tasks and timer events are kept; the JSON is
// read in place, and whatever is wrong with it becomes a code on the capture.
#pragma once

#include <cstddef>
#include <string_view>

#include "json/view.h"
#include "trace_broker/ledger/trace_capture.h"

namespace galvertine::trace_broker {

inline constexpr std::size_t kMaxEventsPerMessage = 25'000;
inline constexpr std::size_t kMaxEventsPerCapture = 100'000;
inline constexpr std::size_t kMaxRecordsPerCapture = 100'000;

// `args` are the event's arguments as the SDK forwards them: an array whose first element is the CDP params object.
void read_tracing_event(TraceCapture& capture, std::string_view method, json::View args);

}  // namespace galvertine::trace_broker
