/*
 * Puts a trace around the caller's wait: begin takes the background permit and starts the trace,
 * and finish ends it, delivers the result and drains the context's inbox. A refusal or failed
 * start does not break this sequence, because its code travels through the inbox or start_failure_
 * to finish. The permit is kept until finish unless the start fails.
 */
#include "trace_broker/trace_cycle.h"

#include <algorithm>
#include <utility>

#include "trace_broker/chrome/tracer.h"
#include "trace_broker/trace_broker.h"

namespace galvertine::trace_broker {

TraceCycle::TraceCycle(std::shared_ptr<Tracer> tracer, std::string key, base::Deadline deadline, TraceBudget& budget)
    : tracer_(std::move(tracer)), key_(std::move(key)), deadline_(deadline), budget_(&budget) {}

Task<TraceCycle> TraceCycle::begin(TraceBroker& broker, std::string key, base::Duration bound, base::Deadline deadline,
                                   TraceBudget& budget) {
  TraceCycle cycle(broker.tracer_, std::move(key), deadline, budget);
  if (co_await cycle.take_turn(bound)) {
    co_await cycle.start_trace(bound);
  } else {
    // Later steps that share this budget now get no time, and wait_bound_ stays zero.
    budget.exhaust();
  }
  co_return cycle;
}

// True when a trace may be started. Otherwise the reason is left in the context's inbox, if it has one.
Task<bool> TraceCycle::take_turn(base::Duration bound) {
  TraceContextInboxes& inboxes = tracer_->ledger().inboxes();
  if (!inboxes.contains(key_)) co_return false;

  turn_ = co_await tracer_->background_permit().acquire_within(std::min(bound, time_left(deadline_)));
  if (!turn_) {
    inboxes.deliver_failure(key_, TraceFailure::LeaseTimedOut);
    co_return false;
  }
  if (co_await tracer_->spend_on_pending_recovery(deadline_, *budget_) || tracer_->post_recovery_state())
    co_return false;
  // The allowance keeps back 100 ms, so with 80 ms left it is zero and no start is tried.
  if (budget_->start_allowance(deadline_) == 0s) {
    inboxes.deliver_failure(key_, TraceFailure::BudgetExhausted);
    co_return false;
  }
  co_return true;
}

Task<> TraceCycle::start_trace(base::Duration bound) {
  auto started = co_await tracer_->start_within_budget(budget_->start_allowance(deadline_), deadline_, *budget_);
  if (!started) {
    start_failure_ = started.error();
    // The recovery needs the permit, and can run while the caller waits for the page.
    turn_.reset();
    // There is no trace to end, so no time is set aside for it.
    wait_bound_ = std::min(bound, time_left(deadline_));
    co_return;
  }
  trace_.emplace(std::move(*started));
  const base::Duration reserve = std::min(budget_->remaining(), kTracingCommandLimit);
  // With 12 s to the deadline and a full budget, 5 s are reserved and the wait is at most 7 s;
  // with 3 s to the deadline it is zero.
  wait_bound_ = std::min(bound, std::max(time_left(deadline_) - reserve, base::Duration::zero()));
}

Task<TraceBatch> TraceCycle::finish() {
  TraceLedger& ledger = tracer_->ledger();
  if (trace_) {
    // The result must be delivered before the drain below, or this cycle's events would be left
    // for a later reader.
    ledger.apply_trace_transition(
        co_await tracer_->end_claimed_trace(std::move(*trace_), deadline_, *budget_, OnFailure::Recover));
  } else if (start_failure_) {
    // This reaches the contexts of an open capture, or all registered ones, and not just key_.
    ledger.post_failure(*start_failure_);
  }
  turn_.reset();
  // The context may have been retired during the wait or while the trace was ending, so its inbox
  // is checked again before it is drained.
  if (!ledger.inboxes().contains(key_)) co_return TraceBatch::failed(key_, TraceFailure::ConcurrentCapture);
  co_return ledger.inboxes().drain(key_);
}

}  // namespace galvertine::trace_broker
