#include "trace_broker/chrome/tracer.h"

#include <algorithm>

#include "async/spawn.h"
#include "async/timer.h"
#include "trace_broker/ledger/event_intake.h"

namespace galvertine::trace_broker {
namespace {

constexpr base::Duration kPreRollLifetime = 10s;

// Answers what went wrong, if anything.
Task<std::optional<TraceFailure>> await_completion(async::OneshotReceiver<>& completion, base::Duration limit) {
  const auto received = co_await async::with_timeout(limit, completion.receive());
  if (!received) co_return TraceFailure::CompletionTimedOut;
  if (!*received) co_return TraceFailure::CompletionChannelClosed;
  co_return std::nullopt;
}

std::optional<TraceHandle> take(std::optional<TraceHandle>& slot) {
  std::optional<TraceHandle> trace = std::move(slot);
  slot.reset();  // NOLINT(bugprone-use-after-move): an optional that was moved from still holds a value.
  return trace;
}

}  // namespace

void Tracer::ingest_tracing_event(std::string_view method, json::View args) {
  TraceCapture* capture = ledger_.capture();
  if (!capture) return;
  read_tracing_event(*capture, method, args);
  if (capture->phase == TraceCapture::Phase::Completed) completion_.send();
}

void Tracer::end_action() {
  if (--actions_under_way_ == 0) actions_done_.notify_all();
}

void Tracer::close() {
  closed_.set();
  pre_roll_.reset();
  window_trace_.reset();
  recovery_pending_ = false;
  completion_ = {};
  ledger_ = {};
}

// Starting and ending.

Task<Result<TraceHandle, TraceFailure>> Tracer::start_within_budget(base::Duration command_limit,
                                                                    base::Deadline deadline, TraceBudget& budget) {
  const base::Instant start = base::now();
  auto trace = co_await start_trace_capture(command_limit, start + budget.allowance(kFullTraceBudget, deadline),
                                            OnFailure::Recover);
  budget.spend_since(start);
  if (!trace) budget.exhaust();
  co_return trace;
}

Task<Result<TraceHandle, TraceFailure>> Tracer::start_trace_capture(base::Duration command_limit,
                                                                    base::Instant give_up_at, OnFailure on_failure) {
  co_await end_trace_capture(time_left(give_up_at));
  if (const auto state = recovery_state()) co_return fail(*state);

  const base::Duration limit = std::min(command_limit, time_left(give_up_at));
  if (limit == 0s) co_return fail(TraceFailure::BudgetExhausted);
  if (!ledger_.open_capture()) co_return fail(TraceFailure::StartFailed);
  end_requested_ = false;

  // Made before the command is sent: Chrome may start the trace although this task is cancelled.
  TraceHandle trace(weak_from_this(), expect_completion());
  if (co_await session_.start(limit) == CommandOutcome::Accepted) co_return trace;

  trace.disarm();
  report_failure(TraceFailure::StartFailed, on_failure);
  co_return fail(TraceFailure::StartFailed);
}

Task<TraceTransition> Tracer::end_claimed_trace(TraceHandle trace, base::Deadline deadline, TraceBudget& budget,
                                                OnFailure on_failure) {
  const auto failure = co_await end_and_await(trace, deadline, budget);
  trace.disarm();
  if (!failure) co_return close_capture();

  budget.exhaust();
  report_failure(*failure, on_failure);
  co_return ledger_.snapshot_trace_capture(TraceBatch::failed(std::nullopt, *failure));
}

Task<std::optional<TraceFailure>> Tracer::end_and_await(TraceHandle& trace, base::Deadline deadline,
                                                        TraceBudget& budget) {
  const base::Instant sent = base::now();
  if (!co_await request_end(budget.allowance(kTracingCommandLimit, deadline))) co_return TraceFailure::EndFailed;
  budget.spend_since(sent);

  const base::Instant answered = base::now();
  const auto failure = co_await await_completion(trace.completion(), budget.allowance(kTraceCompletionLimit, deadline));
  budget.spend_since(answered);
  co_return failure;
}

// Set before the command goes out: a task cancelled while it waits for the answer may still have ended the trace.
Task<bool> Tracer::request_end(base::Duration limit) {
  if (end_requested_) co_return true;
  end_requested_ = true;
  const CommandOutcome outcome = co_await session_.end(limit);
  if (outcome == CommandOutcome::Refused) end_requested_ = false;
  co_return outcome == CommandOutcome::Accepted;
}

// An earlier waiter sees its channel closed.
async::OneshotReceiver<> Tracer::expect_completion() {
  auto [sender, receiver] = async::make_oneshot();
  completion_ = std::move(sender);
  return std::move(receiver);
}

TraceTransition Tracer::close_capture(std::optional<TraceFailure> failure) {
  completion_ = {};
  return ledger_.plan_trace_transition(failure);
}

Task<bool> Tracer::start_window_trace(base::Duration command_limit, base::Deadline deadline, TraceBudget& budget) {
  auto trace = co_await start_within_budget(command_limit, deadline, budget);
  if (trace) {
    window_trace_.emplace(std::move(*trace));
  } else {
    ledger_.post_failure(trace.error());
  }
  co_return trace.has_value();
}

std::optional<TraceHandle> Tracer::take_window_trace() {
  return take(window_trace_);
}

// The pre-roll.

Task<> Tracer::install_pre_roll(base::Instant deadline, OnFailure on_failure) {
  auto trace = co_await start_trace_capture(kTracingCommandLimit, deadline, on_failure);
  if (!trace) {
    ledger_.post_failure(trace.error());
    co_return;
  }
  pre_roll_.emplace(std::move(*trace));
  async::spawn_detached(run_pre_roll_expiry(shared_from_this(), ++pre_roll_generation_));
}

Task<> Tracer::claim_pre_roll(base::Deadline deadline, TraceBudget& budget) {
  if (pre_roll_) ledger_.apply_trace_transition(co_await stop_pre_roll(deadline, budget));
}

Task<TraceTransition> Tracer::stop_pre_roll(base::Deadline deadline, TraceBudget& budget) {
  return end_claimed_trace(take(pre_roll_).value(), deadline, budget, OnFailure::Recover);
}

Task<> Tracer::run_pre_roll_expiry(std::shared_ptr<Tracer> self, std::uint64_t generation) {
  const auto closed = co_await async::with_timeout(kPreRollLifetime, self->closed_.wait());
  if (closed) co_return;

  const auto turn = co_await self->acquire_between_actions();
  if (!self->pre_roll_ || self->pre_roll_generation_ != generation) co_return;

  TraceBudget budget;
  TraceTransition transition = co_await self->stop_pre_roll(std::nullopt, budget);
  transition.batch.fail(TraceFailure::PreRollExpired);
  self->ledger_.apply_trace_transition(std::move(transition));
}

// An action that began while this waited for the permit goes first.
Task<async::Permit> Tracer::acquire_between_actions() {
  for (;;) {
    while (actions_under_way_ > 0) co_await actions_done_.wait();
    async::Permit turn = co_await background_permit_.acquire();
    if (actions_under_way_ == 0) co_return turn;
  }
}

// Recovery.

std::optional<TraceFailure> Tracer::recovery_state() const {
  if (recovery_failed_) return TraceFailure::RecoveryFailed;
  if (recovery_pending_) return TraceFailure::OperationCancelled;
  return std::nullopt;
}

bool Tracer::post_recovery_state() {
  const auto state = recovery_state();
  if (state) ledger_.post_failure(*state);
  return state.has_value();
}

void Tracer::report_failure(TraceFailure failure, OnFailure on_failure) {
  switch (on_failure) {
    case OnFailure::Recover: fail_trace_capture(failure); break;
    case OnFailure::RecordOnly: record_trace_failure(failure); break;
  }
}

// True for the first failure of a capture.
bool Tracer::record_trace_failure(TraceFailure failure) {
  if (!ledger_.capture()) return false;
  ledger_.add_failure(failure);
  ledger_.forget_timers();
  return !std::exchange(recovery_pending_, true);
}

void Tracer::fail_trace_capture(TraceFailure failure) {
  if (!record_trace_failure(failure)) return;
  if (is_closed()) {
    settle_recovery();
    return;
  }
  async::TaskHandle recovery = async::spawn(run_trace_recovery(shared_from_this()));
  if (!recovery.is_running()) {
    recovery_failed_ = true;
    settle_recovery(TraceFailure::RecoveryFailed);
  }
  recovery.detach();
}

Task<> Tracer::run_trace_recovery(std::shared_ptr<Tracer> self) {
  const auto turn = co_await self->background_permit_.acquire();
  co_await self->end_trace_capture(kFullTraceBudget);
}

Task<> Tracer::end_trace_capture(base::Duration limit) {
  if (!recovery_pending_ || limit == 0s) co_return;
  if (!ledger_.capture()) {
    recovery_pending_ = false;
    co_return;
  }
  if (ledger_.capture()->phase == TraceCapture::Phase::Running && !is_closed()) co_await end_failed_trace(limit);
  settle_recovery();
}

Task<> Tracer::end_failed_trace(base::Duration limit) {
  const base::Instant give_up_at = base::from_now(limit);
  auto completion = expect_completion();
  // A refused end is repeated; one that went unanswered may still take effect, so the completion is awaited anyway.
  if (!co_await request_end(limit)) ledger_.add_failure(TraceFailure::EndFailed);

  const auto failure = co_await await_completion(completion, std::min(time_left(give_up_at), kTraceCompletionLimit));
  if (!failure) co_return;
  ledger_.add_failure(*failure);
  if (is_closed()) co_return;
  recovery_failed_ = true;
  ledger_.add_failure(TraceFailure::RecoveryFailed);
}

void Tracer::settle_recovery(std::optional<TraceFailure> failure) {
  recovery_pending_ = false;
  ledger_.apply_trace_transition(close_capture(failure));
}

Task<bool> Tracer::spend_on_pending_recovery(base::Deadline deadline, TraceBudget& budget) {
  if (!recovery_pending_) co_return false;
  co_await end_trace_capture(budget.allowance(kFullTraceBudget, deadline));
  budget.exhaust();
  co_return true;
}

void Tracer::abandon_capture_traces() {
  recovery_failed_ = true;
  pre_roll_.reset();
  window_trace_.reset();
  ledger_.forget_timers();
  settle_recovery(TraceFailure::RecoveryFailed);
}

}  // namespace galvertine::trace_broker
