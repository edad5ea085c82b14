// The span from just before an action to the end of the observation that follows it, and the trace that covers it.
// It is opened and closed again many times in an operation.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "async/task.h"
#include "base/time.h"
#include "page_settle/boundary/boundary_probe.h"
#include "page_settle/capture_admission.h"
#include "page_settle/settlement_coordinator.h"
#include "page_settle/wait/trace_intake.h"
#include "trace_broker/trace_broker.h"

namespace galvertine::page_settle {

class CaptureWindow {
 public:
  // Without a trace context, every window is admitted and none is traced.
  CaptureWindow(SettlementCoordinator& coordinator, std::optional<TraceContext> trace)
      : coordinator_(coordinator), trace_(std::move(trace)) {}
  CaptureWindow(const CaptureWindow&) = delete;
  CaptureWindow& operator=(const CaptureWindow&) = delete;
  ~CaptureWindow() { take_capture_cleanup(); }

  // For the agent, which does not wait for a trace that another capture holds.
  Task<TraceAdmission> admit_trace_capture(CapturePurpose purpose, base::Instant deadline);
  // For a settle wait that finds no window, which does.
  Task<> ensure_open(base::Duration length, base::Deadline deadline);

  // Makes sure that a trace is running, or records why none is.
  Task<> trigger_trace(base::Duration limit);

  // Closes the window. Answers the clean-up of its trace, or else that of the context's latest traced window.
  std::optional<trace_broker::CaptureCleanupHandoff> take_capture_cleanup();

  // ---- For the settle wait ----

  base::Deadline deadline() const { return state_.deadline; }
  // For an action that went ahead without a trace: the instant before which its page is not trusted to be at rest.
  base::Deadline action_fallback() const { return state_.action_fallback; }
  BoundaryMemory& boundary_memory() { return state_.boundary; }

  const std::optional<TraceContext>& trace_context() const { return trace_; }
  bool has_trace_lease() const { return state_.lease.has_value(); }

  // What the triggers have left of it. The next wait starts with a full one.
  trace_broker::TraceBudget take_trace_budget() { return std::exchange(state_.trace_budget, {}); }

  // The trace data that no wait has seen yet: what came with the admission, then the running trace, which this ends.
  Task<std::vector<trace_broker::TraceBatch>> collect_trace(base::Duration limit, base::Deadline deadline,
                                                            trace_broker::TraceBudget& budget);

 private:
  struct State {
    base::Deadline deadline;  // present while the window is open
    TraceAdmission admission = TraceAdmission::Refused;
    std::optional<trace_broker::TraceBatch> pre_roll;
    std::optional<trace_broker::TraceLease> lease;
    trace_broker::TraceBudget trace_budget;
    base::Deadline action_fallback;
    BoundaryMemory boundary;
  };

  bool is_open() const { return state_.deadline.has_value(); }
  Task<> open(base::Duration length, base::Deadline deadline, trace_broker::WhenBusy when_busy);
  Task<bool> await_previous_cleanup(base::Instant deadline);
  Task<> bind_trace(trace_broker::WhenBusy when_busy);
  bool action_fallback_due();
  void return_unread_trace(trace_broker::TraceBatch batch);

  SettlementCoordinator& coordinator_;
  std::optional<TraceContext> trace_;
  State state_;
};

}  // namespace galvertine::page_settle
