/*
 * Runs a capture window as one State value that opening fills and closing swaps for an empty one;
 * its deadline alone tells whether the window is open. Opening waits for the earlier trace's
 * clean-up, sets the deadline, and then asks the broker for the trace, keeping the answer, the
 * early batch and the lease. Settle waits take that batch out, and if it is still there at closing
 * it goes back to the broker.
 */
#include "page_settle/wait/capture_window.h"

#include "async/timer.h"

namespace galvertine::page_settle {
namespace {

using trace_broker::LeaseStatus;
using trace_broker::TraceBatch;
using trace_broker::TraceBudget;
using trace_broker::TraceFailure;
using trace_broker::WhenBusy;

constexpr base::Duration kWindowLength = 15s;
constexpr base::Duration kActionFallback = 10s;
// What must be left of the window after the fallback, to capture the page in.
constexpr base::Duration kActionFallbackMargin = 500ms;

constexpr std::string_view kPreRollCoverageLost = "trace.pre-roll-coverage-lost";

TraceAdmission admission_for(LeaseStatus status) {
  switch (status) {
    case LeaseStatus::Leased: return TraceAdmission::Admitted;
    case LeaseStatus::Busy: return TraceAdmission::AdmittedWithoutTrace;
    case LeaseStatus::Refused: return TraceAdmission::Refused;
  }
  // A new LeaseStatus needs its own case, since reaching this point is undefined behaviour.
  std::unreachable();
}

}  // namespace

Task<TraceAdmission> CaptureWindow::admit_trace_capture(CapturePurpose purpose, base::Instant deadline) {
  if (!is_open()) {
    co_await open(kWindowLength, deadline, WhenBusy::FailFast);
  } else if (purpose == CapturePurpose::Observation) {
    // The window opened before the first action of the batch, and a long batch has used its time up.
    state_.deadline = base::earlier(base::from_now(kWindowLength), deadline);
  }
  const bool needs_fallback =
      purpose == CapturePurpose::Action && state_.admission == TraceAdmission::AdmittedWithoutTrace;
  if (needs_fallback && !action_fallback_due()) {
    // Closing here lets the next admission open a fresh window and ask for the trace again.
    take_capture_cleanup();
    co_return TraceAdmission::Refused;
  }
  // If opening gave up, the state is still the empty one, whose admission is Refused.
  co_return state_.admission;
}

Task<> CaptureWindow::ensure_open(base::Duration length, base::Deadline deadline) {
  if (!is_open()) co_await open(length, deadline, WhenBusy::Wait);
}

Task<> CaptureWindow::trigger_trace(base::Duration limit) {
  if (!trace_ || state_.admission == TraceAdmission::AdmittedWithoutTrace) co_return;
  const base::Instant deadline = base::earlier(base::from_now(limit), state_.deadline);
  // The lease is checked before the time, so a trigger with no window open is recorded as outside
  // the capture.
  if (!has_trace_lease()) {
    coordinator_.record_settle_signal("trace.trigger-outside-capture");
  } else if (base::has_passed(deadline)) {
    coordinator_.record_settle_signal("trace.trigger-budget-exhausted");
  } else if (!co_await trace_->broker->trigger_capture_trace(trace_->key, deadline, state_.trace_budget)) {
    coordinator_.record_settle_signal("trace.trigger-start-failed");
  }
}

std::optional<trace_broker::CaptureCleanupHandoff> CaptureWindow::take_capture_cleanup() {
  if (is_open()) coordinator_.drain_page_changes();
  // Emptied before anything is handed over, so a repeated call, such as the destructor's, finds no
  // batch or lease to give away twice.
  State closed = std::exchange(state_, {});
  if (!trace_) return std::nullopt;
  if (closed.pre_roll) return_unread_trace(*std::move(closed.pre_roll));
  if (closed.lease) return trace_->broker->finalize_capture(*std::move(closed.lease));
  return trace_->broker->find_capture_cleanup(trace_->key);
}

Task<std::vector<TraceBatch>> CaptureWindow::collect_trace(base::Duration limit, base::Deadline deadline,
                                                           TraceBudget& budget) {
  std::vector<TraceBatch> batches;
  // Taken out of the state, so neither a later wait nor the closing sees this batch again.
  if (auto pre_roll = std::exchange(state_.pre_roll, std::nullopt)) batches.push_back(*std::move(pre_roll));
  if (has_trace_lease()) {
    auto running = co_await trace_->broker->ingest_captured_trace(trace_->key, limit, deadline, budget);
    if (running) batches.push_back(*std::move(running));
  }
  co_return batches;
}

// Leaves the window closed when the previous one's trace is not cleaned up in time.
Task<> CaptureWindow::open(base::Duration length, base::Deadline deadline, WhenBusy when_busy) {
  if (!co_await await_previous_cleanup(deadline.value_or(base::from_now(length)))) {
    coordinator_.record_settle_signal("trace.cleanup-handoff-timeout");
    co_return;
  }
  // The length counts from the end of the clean-up wait, but the caller's deadline does not move:
  // 15s with a deadline 20s away ends at 18s after a 3s wait, and at 20s after an 8s wait. The
  // window is open from here on and answers Refused until a status is known.
  state_ = {.deadline = base::earlier(base::from_now(length), deadline)};
  coordinator_.confirmation_hold().mark_baseline(base::now());
  if (trace_) {
    co_await bind_trace(when_busy);
  } else {
    state_.admission = TraceAdmission::Admitted;
  }
}

Task<bool> CaptureWindow::await_previous_cleanup(base::Instant deadline) {
  const auto cleanup = trace_ ? trace_->broker->find_capture_cleanup(trace_->key) : std::nullopt;
  if (!cleanup || cleanup->is_completed()) co_return true;
  if (base::has_passed(deadline)) co_return false;
  co_return (co_await async::with_deadline(deadline, cleanup->wait())).has_value();
}

Task<> CaptureWindow::bind_trace(WhenBusy when_busy) {
  TraceBudget budget;
  auto acquired = co_await trace_->broker->acquire_capture_trace(trace_->key, base::remaining_until(*state_.deadline),
                                                                 state_.deadline, budget, when_busy);
  if (!acquired.batch.complete && acquired.status == LeaseStatus::Busy) {
    coordinator_.record_page_change(kPreRollCoverageLost);
  } else if (!acquired.batch.complete) {
    coordinator_.record_settle_signal(kPreRollCoverageLost);
  }
  state_.admission = admission_for(acquired.status);
  // Kept whatever the status, so a window without a lease can still have a batch to read or
  // return.
  state_.pre_roll = std::move(acquired.batch);
  state_.lease = std::move(acquired.lease);
}

// Arms the fallback, once a window, provided that the window is long enough to sit it out.
bool CaptureWindow::action_fallback_due() {
  // With 15s left, the fallback falls 10s from now and leaves 5s for the capture; with 10.4s left
  // it is not armed, and the caller refuses the action. Once armed it stays, so later untraced
  // actions in the same window pass without another look at the time.
  if (!state_.action_fallback && base::remaining_until(*state_.deadline) >= kActionFallback + kActionFallbackMargin) {
    state_.action_fallback = base::from_now(kActionFallback);
  }
  return state_.action_fallback.has_value();
}

// The next window gets the data, and learns that nobody waited on it.
void CaptureWindow::return_unread_trace(TraceBatch batch) {
  if (batch.context_key == trace_->key) {
    batch.failures.insert(TraceFailure::CaptureClosedWithoutCheckpoint);
  } else {
    // Data under another key is not passed on; a failed batch takes its place.
    batch = TraceBatch::failed(trace_->key, TraceFailure::CaptureClosedWithoutCheckpoint);
  }
  trace_->broker->deliver_trace_context(trace_->key, std::move(batch));
}

}  // namespace galvertine::page_settle
