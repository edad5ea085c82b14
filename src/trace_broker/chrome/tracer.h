// Runs Chrome's one trace and keeps the ledger in step with it: starting, ending, the pre-roll, and the recovery that
// ends a trace after a failure. Private to the module.
//
// Whoever awaits one of its tasks holds the background permit, so no two of them run at once. An action under way on
// the browser keeps the pre-roll's expiry from taking it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "async/flag.h"
#include "async/oneshot.h"
#include "async/semaphore.h"
#include "async/task.h"
#include "base/result.h"
#include "base/time.h"
#include "json/view.h"
#include "trace_broker/chrome/trace_handle.h"
#include "trace_broker/chrome/tracing_session.h"
#include "trace_broker/ledger/trace_ledger.h"
#include "trace_broker/trace_budget.h"

namespace galvertine::trace_broker {

// Who ends a trace that has failed: a background task, or the next step that finds the recovery pending.
enum class OnFailure { Recover, RecordOnly };

class Tracer : public std::enable_shared_from_this<Tracer> {
 public:
  explicit Tracer(TracingSession session) : session_(std::move(session)) {}

  TraceLedger& ledger() { return ledger_; }
  async::Mutex& background_permit() { return background_permit_; }

  void ingest_tracing_event(std::string_view method, json::View args);

  // Actions under way on the browser, counted by their holds.
  void begin_action() { ++actions_under_way_; }
  void end_action();

  void close();
  bool is_closed() const { return closed_.is_set(); }

  // Starting and ending.

  // Starts a trace, never over a live capture. The budget pays for it, and is exhausted by a failure.
  Task<Result<TraceHandle, TraceFailure>> start_within_budget(base::Duration command_limit, base::Deadline deadline,
                                                              TraceBudget& budget);
  // Ends the trace and waits for its data. The caller applies the transition.
  Task<TraceTransition> end_claimed_trace(TraceHandle trace, base::Deadline deadline, TraceBudget& budget,
                                          OnFailure on_failure);

  // The trace of a capture window is kept here until the window comes to end it.

  // A failure is posted to the contexts.
  Task<bool> start_window_trace(base::Duration command_limit, base::Deadline deadline, TraceBudget& budget);
  bool has_window_trace() const { return window_trace_.has_value(); }
  std::optional<TraceHandle> take_window_trace();

  // The pre-roll.

  bool wants_pre_roll() { return !is_closed() && !pre_roll_ && !ledger_.inboxes().empty(); }
  // Starts a pre-roll that expires unless it is claimed. A failure is posted to the contexts.
  Task<> install_pre_roll(base::Instant deadline, OnFailure on_failure);
  // Ends the pre-roll, if one is running, and delivers its data.
  Task<> claim_pre_roll(base::Deadline deadline, TraceBudget& budget);

  // Recovery.

  bool recovery_failed() const { return recovery_failed_; }
  // The code with which a new capture is refused, while a recovery is pending or once one has failed.
  std::optional<TraceFailure> recovery_state() const;
  // Posts that code to the contexts. False when there is none.
  bool post_recovery_state();

  // Marks the active capture, if there is one, and has its trace ended in the background.
  void fail_trace_capture(TraceFailure failure);
  // If a recovery is pending: ends the failed trace and delivers its capture. If Chrome does not report the trace
  // complete in time, the recovery has failed for good.
  Task<> end_trace_capture(base::Duration limit);
  // The same for a step that will not go on afterwards. True, with the budget exhausted, when a recovery was pending.
  Task<bool> spend_on_pending_recovery(base::Deadline deadline, TraceBudget& budget);
  // Gives up on tracing for good.
  void abandon_capture_traces();

 private:
  Task<Result<TraceHandle, TraceFailure>> start_trace_capture(base::Duration command_limit, base::Instant give_up_at,
                                                              OnFailure on_failure);
  Task<std::optional<TraceFailure>> end_and_await(TraceHandle& trace, base::Deadline deadline, TraceBudget& budget);
  // Sends "Tracing.end" once a trace, unless Chrome refused it. True when the trace is ending.
  Task<bool> request_end(base::Duration limit);
  async::OneshotReceiver<> expect_completion();
  TraceTransition close_capture(std::optional<TraceFailure> failure = std::nullopt);

  Task<TraceTransition> stop_pre_roll(base::Deadline deadline, TraceBudget& budget);
  static Task<> run_pre_roll_expiry(std::shared_ptr<Tracer> self, std::uint64_t generation);
  Task<async::Permit> acquire_between_actions();

  void report_failure(TraceFailure failure, OnFailure on_failure);
  bool record_trace_failure(TraceFailure failure);
  Task<> end_failed_trace(base::Duration limit);
  void settle_recovery(std::optional<TraceFailure> failure = std::nullopt);
  static Task<> run_trace_recovery(std::shared_ptr<Tracer> self);

  TracingSession session_;
  TraceLedger ledger_;
  async::Mutex background_permit_;
  int actions_under_way_ = 0;
  async::Notifier actions_done_;
  // Open while the ledger's capture is running.
  async::OneshotSender<> completion_;

  std::optional<TraceHandle> window_trace_;
  std::optional<TraceHandle> pre_roll_;
  // Of the latest pre-roll, so that an earlier one's expiry leaves it alone.
  std::uint64_t pre_roll_generation_ = 0;

  // Whether Chrome has taken, or may yet take, "Tracing.end" for the running trace. Chrome also takes a second one
  // while it still sends the trace's data, and what it sends after that is empty or cut mid-event: messages that
  // neither the SDK's reader of Chrome's pipe nor the intake can read.
  bool end_requested_ = false;
  bool recovery_pending_ = false;
  bool recovery_failed_ = false;
  async::Flag closed_;
};

}  // namespace galvertine::trace_broker
