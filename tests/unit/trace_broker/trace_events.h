// Builders and printers shared by the trace broker's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "json/value.h"
#include "trace_broker/trace_batch.h"

namespace galvertine::trace_broker {

inline void PrintTo(TraceFailure failure, std::ostream* out) {
  *out << to_string(failure);
}

// The arguments of a "Tracing.dataCollected" event.
inline json::Value chunk(json::Array events) {
  return json::Array{json::Object{{"value", std::move(events)}}};
}

inline TaskSlice slice(std::optional<std::string> frame, std::uint64_t ts_us = 0, std::uint64_t dur_us = 50'000) {
  return {.frame = std::move(frame), .ts_us = ts_us, .dur_us = dur_us};
}

}  // namespace galvertine::trace_broker
