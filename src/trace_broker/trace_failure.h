// What can go wrong with a trace. Trace trouble is never an error of the caller: it becomes a code that travels with
// the trace data to page settlement.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>

namespace galvertine::trace_broker {

// The order is the order in which codes are reported.
enum class TraceFailure : std::uint8_t {
  LeaseTimedOut,
  BudgetExhausted,
  StartFailed,
  EndFailed,
  CompletionTimedOut,
  CompletionChannelClosed,
  DataLoss,
  BufferOverflow,
  MalformedEvent,
  ProjectionOverflow,
  PreRollExpired,
  ConcurrentCapture,
  CaptureClosedWithoutCheckpoint,
  OperationCancelled,
  RecoveryFailed,
  InboxOverflow,
};

using TraceFailureSet = std::set<TraceFailure>;

// The text that follows "trace.failure." in a settlement signal, such as "lease-timed-out".
std::string_view to_string(TraceFailure failure);

}  // namespace galvertine::trace_broker
