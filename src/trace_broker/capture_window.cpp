// The broker's side towards a capture window, from acquisition to finalization.
#include <algorithm>
#include <utility>
#include <vector>

#include "async/spawn.h"
#include "async/timer.h"
#include "trace_broker/chrome/tracer.h"
#include "trace_broker/trace_broker.h"

namespace galvertine::trace_broker {
namespace {

constexpr base::Duration kFinalizationLimit = 13s;
// Leaves the rest of a finalization for the new pre-roll.
constexpr base::Duration kFinalIngestLimit = 8s;

TraceBatch fail_step(const std::string& key, TraceFailure failure, TraceBudget& budget) {
  budget.exhaust();
  return TraceBatch::failed(key, failure);
}

}  // namespace

Task<TraceAcquisition> TraceBroker::acquire_capture_trace(std::string key, base::Duration limit,
                                                          base::Deadline deadline, TraceBudget& budget,
                                                          WhenBusy when_busy) {
  const auto refuse = [&](TraceFailure failure) { return TraceAcquisition{.batch = fail_step(key, failure, budget)}; };
  const base::Instant give_up_at = base::earlier(base::from_now(limit), deadline);
  if (!has_trace_context(key)) co_return refuse(TraceFailure::ConcurrentCapture);
  if (tracer_->recovery_failed()) co_return refuse(TraceFailure::RecoveryFailed);
  if (base::has_passed(give_up_at)) co_return refuse(TraceFailure::BudgetExhausted);

  auto gate = capture_gate_.try_acquire();
  if (!gate && when_busy == WhenBusy::Wait) {
    gate = co_await capture_gate_.acquire_within(time_left(give_up_at));
    if (!gate) budget.exhaust();
  } else if (!gate && tracer_->recovery_state()) {
    co_return refuse(*tracer_->recovery_state());
  }
  if (!gate) {
    co_return TraceAcquisition{.status = LeaseStatus::Busy,
                               .batch = TraceBatch::failed(key, TraceFailure::ConcurrentCapture)};
  }
  if (base::has_passed(give_up_at)) co_return refuse(TraceFailure::BudgetExhausted);

  const auto turn = co_await tracer_->background_permit().acquire_within(time_left(give_up_at));
  if (!turn) co_return refuse(TraceFailure::LeaseTimedOut);
  co_return co_await bind_window_trace({key, std::move(*gate)}, give_up_at, deadline, budget);
}

// The caller holds the background permit.
Task<TraceAcquisition> TraceBroker::bind_window_trace(TraceLease lease, base::Instant give_up_at,
                                                      base::Deadline deadline, TraceBudget& budget) {
  TraceContextInboxes& inboxes = tracer_->ledger().inboxes();
  const auto refuse = [&] {
    budget.exhaust();
    return TraceAcquisition{.batch = inboxes.drain(lease.capture_key)};
  };
  if (co_await tracer_->spend_on_pending_recovery(deadline, budget)) co_return refuse();
  co_await tracer_->claim_pre_roll(deadline, budget);
  if (tracer_->post_recovery_state()) co_return refuse();

  const base::Duration start_limit = std::min(time_left(give_up_at), budget.start_allowance(deadline));
  if (start_limit == 0s) {
    inboxes.deliver_failure(lease.capture_key, TraceFailure::BudgetExhausted);
    co_return refuse();
  }
  const bool started = co_await tracer_->start_window_trace(start_limit, deadline, budget);
  co_return TraceAcquisition{.status = started ? LeaseStatus::Leased : LeaseStatus::Refused,
                             .batch = inboxes.drain(lease.capture_key),
                             .lease = std::move(lease)};
}

Task<bool> TraceBroker::trigger_capture_trace(std::string key, base::Instant deadline, TraceBudget& budget) {
  if (!has_trace_context(key) || tracer_->recovery_failed() || base::has_passed(deadline)) co_return false;
  if (tracer_->has_window_trace()) co_return true;

  const auto turn = co_await tracer_->background_permit().acquire_within(time_left(deadline));
  if (turn && tracer_->has_window_trace()) co_return true;
  if (!turn || co_await tracer_->spend_on_pending_recovery(deadline, budget) ||
      budget.start_allowance(deadline) == 0s) {
    budget.exhaust();
    co_return false;
  }
  co_return co_await tracer_->start_window_trace(budget.start_allowance(deadline), deadline, budget);
}

Task<std::optional<TraceBatch>> TraceBroker::ingest_captured_trace(std::string key, base::Duration limit,
                                                                   base::Deadline deadline, TraceBudget& budget) {
  return end_window_trace(std::move(key), limit, deadline, budget, OnFailure::Recover);
}

Task<std::optional<TraceBatch>> TraceBroker::end_window_trace(std::string key, base::Duration limit,
                                                              base::Deadline deadline, TraceBudget& budget,
                                                              OnFailure on_failure) {
  if (!has_trace_context(key)) co_return fail_step(key, TraceFailure::ConcurrentCapture, budget);
  if (limit == 0s) {
    if (!tracer_->has_window_trace()) co_return std::nullopt;
    co_return fail_step(key, TraceFailure::BudgetExhausted, budget);
  }
  const auto turn = co_await tracer_->background_permit().acquire_within(std::min(limit, time_left(deadline)));
  if (!turn) co_return fail_step(key, TraceFailure::LeaseTimedOut, budget);

  TraceLedger& ledger = tracer_->ledger();
  if (co_await tracer_->spend_on_pending_recovery(deadline, budget) || tracer_->post_recovery_state()) {
    budget.exhaust();
    co_return ledger.inboxes().drain(key);
  }
  auto trace = tracer_->take_window_trace();
  if (!trace) co_return std::nullopt;
  ledger.apply_trace_transition(co_await tracer_->end_claimed_trace(std::move(*trace), deadline, budget, on_failure));
  co_return ledger.inboxes().drain(key);
}

CaptureCleanupHandoff TraceBroker::finalize_capture(TraceLease lease) {
  const CaptureCleanupHandoff handoff;
  cleanup_handoffs_.insert_or_assign(lease.capture_key, handoff);

  async::TaskHandle finalization = async::spawn(run_trace_finalization(shared_from_this(), std::move(lease), handoff));
  if (!finalization.is_running()) {
    tracer_->abandon_capture_traces();
    handoff.complete();
  }
  finalization.detach();
  return handoff;
}

std::optional<CaptureCleanupHandoff> TraceBroker::find_capture_cleanup(const std::string& key) const {
  const auto handoff = cleanup_handoffs_.find(key);
  return handoff == cleanup_handoffs_.end() ? std::nullopt : std::optional(handoff->second);
}

Task<> TraceBroker::run_trace_finalization(std::shared_ptr<TraceBroker> self, TraceLease lease,
                                           CaptureCleanupHandoff handoff) {
  const base::Instant deadline = base::from_now(kFinalizationLimit);
  TraceBudget budget;
  auto unread = co_await self->end_window_trace(lease.capture_key, kFinalIngestLimit, base::from_now(kFinalIngestLimit),
                                                budget, OnFailure::RecordOnly);
  if (unread) {
    unread->fail(TraceFailure::CaptureClosedWithoutCheckpoint);
    self->deliver_trace_context(lease.capture_key, std::move(*unread));
  }
  if (!co_await self->return_to_pre_roll(deadline) && !self->is_closed()) self->tracer_->abandon_capture_traces();

  lease.gate.release();
  handoff.complete();
}

// False when Chrome's tracing could not be brought to a known state. A pre-roll that fails to start is not that.
Task<bool> TraceBroker::return_to_pre_roll(base::Instant deadline) {
  if (is_closed() || tracer_->recovery_failed() || base::has_passed(deadline)) co_return false;
  const auto turn = co_await tracer_->background_permit().acquire_within(time_left(deadline));
  if (!turn) co_return false;

  co_await tracer_->end_trace_capture(time_left(deadline));
  if (tracer_->recovery_state()) co_return false;
  if (tracer_->wants_pre_roll() && !base::has_passed(deadline)) {
    co_await tracer_->install_pre_roll(deadline, OnFailure::RecordOnly);
  }
  co_return true;
}

Task<ActionHold> TraceBroker::hold_for_action(base::Deadline deadline) {
  ActionHold hold(tracer_);
  hold.caught_up_ = co_await await_background_work(base::earlier(base::from_now(kFullTraceBudget), deadline));
  co_return hold;
}

// Each finalization and each other holder of the background permit ends one trace at most, and gives up on it within
// a full trace budget of its start. A finalization is awaited by its hand-off, since it may not have asked for the
// permit yet.
Task<bool> TraceBroker::await_background_work(base::Instant give_up_at) {
  std::vector<CaptureCleanupHandoff> finalizations;
  for (const auto& [key, handoff] : cleanup_handoffs_) {
    if (!handoff.is_completed()) finalizations.push_back(handoff);
  }
  for (const CaptureCleanupHandoff& handoff : finalizations) {
    if (!co_await async::with_deadline(give_up_at, handoff.wait())) co_return false;
  }
  const auto turn = co_await tracer_->background_permit().acquire_within(time_left(give_up_at));
  co_return turn.has_value();
}

}  // namespace galvertine::trace_broker
