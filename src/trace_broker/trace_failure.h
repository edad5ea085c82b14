// What can go wrong with a trace. Trace trouble is never an error of the caller: it becomes a code that travels with
// the trace data to page settlement.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>

namespace galvertine::trace_broker {

// The order is the order in which codes are reported.
enum class TraceFailure : std::uint8_t {
  kLeaseTimedOut,
  kBudgetExhausted,
  kStartFailed,
  kEndFailed,
  kCompletionTimedOut,
  kCompletionChannelClosed,
  kDataLoss,
  kBufferOverflow,
  kMalformedEvent,
  kProjectionOverflow,
  kPreRollExpired,
  kConcurrentCapture,
  kCaptureClosedWithoutCheckpoint,
  kOperationCancelled,
  kRecoveryFailed,
  kInboxOverflow,
};

using TraceFailureSet = std::set<TraceFailure>;

// The text that follows "trace.failure." in a settlement signal, such as "lease-timed-out".
std::string_view to_string(TraceFailure failure);

}  // namespace galvertine::trace_broker
