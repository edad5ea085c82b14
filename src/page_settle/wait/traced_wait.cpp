/*
 * Repeats quiet waits against one shared budget, with a trace around each while the window holds
 * the lease. The timers read from one trace stay pending into the next cycle, where they set how
 * long the wait must last at least. The loop ends when a cycle asks for no other, or when the
 * budget is spent and a single check takes the place of the last cycle.
 */
#include "page_settle/wait/traced_wait.h"

#include <algorithm>

#include "async/timer.h"
#include "page_settle/activity/codes.h"
#include "trace_broker/trace_cycle.h"

namespace galvertine::page_settle {
namespace {

using trace_broker::TraceBatch;
using trace_broker::TraceFailure;

// A timer that is due needs a moment to fire and to show in the trace.
constexpr base::Duration kMinTimerWait = 100ms;

}  // namespace

// Needs a window with a trace context. An incomplete batch is still read for what it holds. Its
// lost coverage is a page change only if a concurrent capture is the sole failure; with another
// beside it, or none listed, it is a settle signal.
bool TracedWait::read_trace(const TraceBatch& batch) {
  const bool unfinished = finish_trace_capture(coordinator_, *window_.trace_context(), batch, pending_timers_);
  if (batch.complete) return unfinished;
  if (batch.failures == trace_broker::TraceFailureSet{TraceFailure::ConcurrentCapture}) {
    coordinator_.record_page_change(code::kTraceCoverageLost);
  } else {
    coordinator_.record_settle_signal(code::kTraceCoverageLost);
  }
  return unfinished;
}

Task<SettleOutcome> TracedWait::settle_with_trace(QuietRule rule) {
  Cycle cycle = co_await run_cycle(rule);
  SettleOutcome outcome = cycle.outcome;
  while (cycle.needs_another) {
    // Once tracing has failed, a cycle is a single look that takes no time, and the loop would spin.
    if (cycle.outcome.waited_ms == 0 && !budget_.is_exhausted()) {
      const base::Duration pause = std::min(kQuietCheckInterval, budget_.left());
      co_await async::sleep_for(pause);
      // The cycle reported no time waited, so the pause is charged here; otherwise the budget
      // would not shrink.
      budget_.spend(base::to_millis(pause));
    }
    // The cycle built around `give_up` leaves `needs_another` false, which ends the loop.
    cycle = budget_.is_exhausted() ? Cycle{.outcome = give_up(rule)} : co_await run_cycle(rule);
    merge_settle_outcome(outcome, cycle.outcome);
  }
  co_return outcome;
}

Task<TracedWait::Cycle> TracedWait::run_cycle(QuietRule rule) {
  // The rule is this call's own copy, so each cycle works out its minimum afresh from the timers
  // still pending.
  rule.minimum_elapsed = minimum_elapsed(rule);
  Cycle cycle;
  bool fully_traced = false;
  if (window_.has_trace_lease()) {
    const TraceContext& context = *window_.trace_context();
    auto trace = co_await trace_broker::TraceCycle::begin(*context.broker, context.key, budget_.left(),
                                                          budget_.deadline(), trace_budget_);
    cycle.outcome = co_await wait_for_quiet(coordinator_, rule, trace.wait_bound());
    const TraceBatch batch = co_await trace.finish();
    cycle.needs_another = read_trace(batch);
    fully_traced = batch.complete;
    if (!fully_traced) {
      cycle.outcome.add_code(code::kTraceCoverageLost);
      cycle.outcome.mark_coverage_unknown();
    }
  } else {
    cycle.outcome = co_await wait_for_quiet(coordinator_, rule, budget_.left());
  }
  budget_.spend(cycle.outcome.waited_ms);
  const bool hold_open = rule.authoritative && !fully_traced && coordinator_.confirmation_hold().is_open();
  // Must follow `read_trace`, which adds and removes timers.
  cycle.needs_another |= hold_open || !pending_timers_.empty();
  co_return cycle;
}

// The latest due timer decides: with timers due in 40 ms and 700 ms the minimum is 700 ms, and
// with the first alone it is 100 ms. With no timer and no fallback it is zero.
base::Duration TracedWait::minimum_elapsed(const QuietRule& rule) const {
  base::Duration minimum{};
  for (const auto& [timer, due] : pending_timers_) {
    minimum = std::max({minimum, kMinTimerWait, base::remaining_until(due)});
  }
  if (const auto fallback = window_.action_fallback(); fallback && rule.authoritative) {
    minimum = std::max(minimum, base::remaining_until(*fallback));
  }
  return minimum;
}

// The budget is spent and the page has work left.
SettleOutcome TracedWait::give_up(const QuietRule& rule) {
  SettleOutcome outcome = check_quiet(coordinator_, rule.without_new_hold());
  // With coverage unknown, the status from the check stands, since a plain timeout would hide
  // that.
  if (outcome.coverage_known) {
    outcome.status = SettleStatus::MaximumWait;
    outcome.add_code("trace.timer-pending-at-deadline");
  }
  return outcome;
}

}  // namespace galvertine::page_settle
