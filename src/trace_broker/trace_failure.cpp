/*
 * Maps each trace failure code to a fixed lower-case, hyphenated name through a single switch,
 * with no state and no allocation.
 */
#include "trace_broker/trace_failure.h"

#include <utility>

namespace galvertine::trace_broker {

// The views point at string literals, so a result stays valid for the whole run and needs no
// owner. With no default case, compilers that check switches over enums can warn when a new
// enumerator has no text here.
std::string_view to_string(TraceFailure failure) {
  switch (failure) {
    case TraceFailure::LeaseTimedOut: return "lease-timed-out";
    case TraceFailure::BudgetExhausted: return "budget-exhausted";
    case TraceFailure::StartFailed: return "start-failed";
    case TraceFailure::EndFailed: return "end-failed";
    case TraceFailure::CompletionTimedOut: return "completion-timed-out";
    case TraceFailure::CompletionChannelClosed: return "completion-channel-closed";
    case TraceFailure::DataLoss: return "data-loss";
    case TraceFailure::BufferOverflow: return "buffer-overflow";
    case TraceFailure::MalformedEvent: return "malformed-event";
    case TraceFailure::ProjectionOverflow: return "projection-overflow";
    case TraceFailure::PreRollExpired: return "pre-roll-expired";
    case TraceFailure::ConcurrentCapture: return "concurrent-capture";
    case TraceFailure::CaptureClosedWithoutCheckpoint: return "capture-closed-without-checkpoint";
    case TraceFailure::OperationCancelled: return "operation-cancelled";
    case TraceFailure::RecoveryFailed: return "recovery-failed";
    case TraceFailure::InboxOverflow: return "inbox-overflow";
  }
  // Every enumerator returns above, so only a value outside the enum gets here, such as 16 cast to
  // the type when the last enumerator is 15. That is undefined behaviour, so a number from
  // elsewhere must be range-checked before it is cast.
  std::unreachable();
}

}  // namespace galvertine::trace_broker
