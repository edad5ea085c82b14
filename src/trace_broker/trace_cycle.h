// One traced quiet wait of page settlement, under a Chrome trace of its own:
//
//   TraceCycle cycle = co_await TraceCycle::begin(*broker, key, bound, deadline, budget);
//   const auto outcome = co_await wait_for_quiet(cycle.wait_bound());
//   const TraceBatch batch = co_await cycle.finish();
//
// The three steps are the same when no trace could be had; the batch then says why. Destroying a cycle before it has
// finished fails its trace, which is then ended in the background. The budget must outlive the cycle.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "async/semaphore.h"
#include "async/task.h"
#include "base/time.h"
#include "trace_broker/chrome/trace_handle.h"
#include "trace_broker/trace_batch.h"
#include "trace_broker/trace_budget.h"

namespace galvertine::trace_broker {

class TraceBroker;

class TraceCycle {
 public:
  // `bound` is the longest that the caller wants to wait for the page.
  static Task<TraceCycle> begin(TraceBroker& broker, std::string key, base::Duration bound, base::Deadline deadline,
                                TraceBudget& budget);

  // How long the caller may wait for the page: short enough to end the trace before the deadline. Zero, for a single
  // look, when the cycle was refused.
  base::Duration wait_bound() const { return wait_bound_; }

  // Ends the trace and answers all that the context's inbox holds. Call it once.
  Task<TraceBatch> finish();

 private:
  TraceCycle(std::shared_ptr<Tracer> tracer, std::string key, base::Deadline deadline, TraceBudget& budget);

  Task<bool> take_turn(base::Duration bound);
  Task<> start_trace(base::Duration bound);

  std::shared_ptr<Tracer> tracer_;
  std::string key_;
  base::Deadline deadline_;
  TraceBudget* budget_;

  base::Duration wait_bound_{};
  std::optional<async::Permit> turn_;
  std::optional<TraceHandle> trace_;
  std::optional<TraceFailure> start_failure_;
};

}  // namespace galvertine::trace_broker
