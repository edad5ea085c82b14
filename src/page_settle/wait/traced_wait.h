// The quiet waits of one settle wait, each under a Chrome trace when the window holds the lease.
//
// A page can be silent and still not be done: it may be in a long task, or have set a timer. A trace shows both, but
// only once it has ended. So the wait goes in cycles (start a trace, wait for quiet, end the trace, read it) for as
// long as a trace shows unfinished work and the budget lasts.
#pragma once

#include "async/task.h"
#include "page_settle/settlement_coordinator.h"
#include "page_settle/wait/capture_window.h"
#include "page_settle/wait/quiet_rule.h"
#include "page_settle/wait/settle_budget.h"
#include "page_settle/wait/trace_intake.h"
#include "trace_broker/trace_batch.h"
#include "trace_broker/trace_budget.h"

namespace galvertine::page_settle {

class TracedWait {
 public:
  TracedWait(SettlementCoordinator& coordinator, const CaptureWindow& window, SettleBudget& budget,
             trace_broker::TraceBudget trace_budget)
      : coordinator_(coordinator), window_(window), budget_(budget), trace_budget_(trace_budget) {}

  // Takes in the data of a trace that has ended. Answers whether it showed unfinished work.
  bool read_trace(const trace_broker::TraceBatch& batch);

  // Runs at least one cycle, and answers the outcomes of all merged.
  Task<SettleOutcome> settle_with_trace(QuietRule rule);

 private:
  struct Cycle {
    SettleOutcome outcome;
    bool needs_another = false;
  };

  Task<Cycle> run_cycle(QuietRule rule);
  base::Duration minimum_elapsed(const QuietRule& rule) const;
  SettleOutcome give_up(const QuietRule& rule);

  SettlementCoordinator& coordinator_;
  const CaptureWindow& window_;
  SettleBudget& budget_;
  trace_broker::TraceBudget trace_budget_;
  PendingTimers pending_timers_;
};

}  // namespace galvertine::page_settle
