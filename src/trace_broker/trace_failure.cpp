#include "trace_broker/trace_failure.h"

#include <utility>

namespace galvertine::trace_broker {

std::string_view to_string(TraceFailure failure) {
  switch (failure) {
    case TraceFailure::kLeaseTimedOut: return "lease-timed-out";
    case TraceFailure::kBudgetExhausted: return "budget-exhausted";
    case TraceFailure::kStartFailed: return "start-failed";
    case TraceFailure::kEndFailed: return "end-failed";
    case TraceFailure::kCompletionTimedOut: return "completion-timed-out";
    case TraceFailure::kCompletionChannelClosed: return "completion-channel-closed";
    case TraceFailure::kDataLoss: return "data-loss";
    case TraceFailure::kBufferOverflow: return "buffer-overflow";
    case TraceFailure::kMalformedEvent: return "malformed-event";
    case TraceFailure::kProjectionOverflow: return "projection-overflow";
    case TraceFailure::kPreRollExpired: return "pre-roll-expired";
    case TraceFailure::kConcurrentCapture: return "concurrent-capture";
    case TraceFailure::kCaptureClosedWithoutCheckpoint: return "capture-closed-without-checkpoint";
    case TraceFailure::kOperationCancelled: return "operation-cancelled";
    case TraceFailure::kRecoveryFailed: return "recovery-failed";
    case TraceFailure::kInboxOverflow: return "inbox-overflow";
  }
  std::unreachable();
}

}  // namespace galvertine::trace_broker
