#include "agent/steps/page_steps.h"

#include <algorithm>
#include <utility>

#include "agent/log_target.h"
#include "agent/steps/decide.h"
#include "async/pool.h"
#include "async/spawn.h"
#include "async/timer.h"
#include "browser_assets/page_scripts.h"
#include "executor/executor.h"
#include "logging/log.h"
#include "protocol/bridge.h"

namespace galvertine::agent {
namespace {

constexpr std::string_view kPhaseTarget = "browser_action_phase";
constexpr std::string_view kPhaseStarted = "browser action phase started";
constexpr std::string_view kPhaseCompleted = "browser action phase completed";

// Raising a window is the browser's own work, which no page holds up.
constexpr base::Duration kLongestRaise = 2s;

// The field check before a typing's notification: a page that does not answer must not hold up the run.
constexpr base::Duration kTypingCheckBound = 2s;

// How long a step with a short clock waits for the browser to finish what the runtime gave up on.
constexpr base::Duration kLongestCatchUp = 10s;
// Answered by the page's renderer once it has done what came before.
constexpr std::string_view kRendererEcho = "() => true";

constexpr const char* kTraceRefused =
    "The page trace could not be acquired before the operation deadline; the action was not dispatched. Inspect fresh "
    "page state before retrying.";

Task<> in_batch_phase(std::string_view phase, Task<> work) {
  logging::debug(kPhaseTarget, kPhaseStarted, {{"phase", phase}});
  co_await std::move(work);
  logging::debug(kPhaseTarget, kPhaseCompleted, {{"phase", phase}});
}

void log_phase(std::string_view message, const actions::BatchAction& action, std::string_view phase) {
  logging::debug(kPhaseTarget, message,
                 {{"action_ref", action.ref}, {"action_kind", kind_name(action.action)}, {"phase", phase}});
}

Task<> in_action_phase(const actions::BatchAction& action, std::string_view phase, Task<> work) {
  log_phase(kPhaseStarted, action, phase);
  co_await std::move(work);
  log_phase(kPhaseCompleted, action, phase);
}

}  // namespace

PageSteps::PageSteps(const OperationContext& context)
    : context_(context),
      executor_{.peer = context.peer(),
                .page = context.page(),
                .container_symbol = browser_assets::page_script_bundle().container_symbol,
                .arrival_source = &context.request.event_router.event_sequence()},
      observer_({.peer = context.peer(),
                 .router = context.request.event_router,
                 .page = context.page(),
                 .coordinator = context.request.target.coordinator},
                context.operation_id()) {}

OperationTask<Observation> PageSteps::observe_page(base::Instant deadline, PageHistory history) {
  // A perception whose snapshot text was let go of at a batch cannot be described to the service again.
  const bool still_holds = history == PageHistory::Untouched && observed_.snapshot && observed_.settled_at &&
                           observed_.settled_at == context_.coordinator().settled_snapshot();
  if (still_holds) co_return Observation::Made;

  // The last perception and its snapshot text run to megabytes on a large page: they are freed off the loop, while the
  // page is captured again.
  async::spawn_detached(async::run_on_pool([stale = std::exchange(observed_, {})] {}));
  auto observed = CO_TRY(co_await observe_afresh(context_, deadline));
  if (!observed) co_return Observation::TooLittleTime;
  observed_ = std::move(*observed);
  co_return Observation::Made;
}

OperationTask<Decision> PageSteps::decide_next_actions(const AgentState& state) {
  return decide(context_, observer_, observed_.perception, observed_.snapshot, state);
}

void PageSteps::report_progress(const Progress& progress) {
  protocol::send_progress_notification(context_.peer(), {{"sessionId", context_.request.session_id},
                                                         {"iteration", progress.iteration},
                                                         {"maxIterations", context_.options().max_iterations},
                                                         {"message", json::value_or_null(progress.message)},
                                                         {"action", progress.action}});
}

// Quoted only where the field was perceived, and not as one that holds a password, and the page says now that the keys
// go into one field that holds none: the target may be a label or a wrapper around a password field, and a field may
// be masked after the capture. Anything that cannot be read, or not in time, is taken to hold a password.
Task<bool> PageSteps::shows_typing(const actions::TypeText& typing) {
  if (!observed_.perception || !observed_.perception->places.may_show_typing(typing.target)) co_return false;
  std::optional<ProbedTarget> probed = probed_target(typing);
  if (!probed) co_return false;
  probed->typing = true;
  const std::optional<BrowserTargetProbe> probe = co_await probe_target(*std::move(probed), kTypingCheckBound, nullptr);
  co_return probe && probe->exists && probe->shows_typing;
}

// The check before an action is its first page call. While Chrome ends a trace the page answers nothing, so a bound on
// the probe starts once that is over: a bound that ran out during the wait would leave the action unprobed.
Task<std::optional<BrowserTargetProbe>> PageSteps::probe_target(ProbedTarget target,
                                                                std::optional<base::Duration> bound,
                                                                const TargetBasis* basis) {
  const trace_broker::ActionHold hold = co_await hold_trace_for_action(std::nullopt);
  Task<std::optional<BrowserTargetProbe>> probe =
      snapshot_target(context_.peer(), context_.page(), std::move(target), basis);
  if (!bound) co_return co_await std::move(probe);
  std::optional<std::optional<BrowserTargetProbe>> answer = co_await async::with_timeout(*bound, std::move(probe));
  if (!answer || !*answer) {
    logging::info(kOperationsTarget, "a target could not be probed before its batch; it is checked as it is acted on",
                  {{"timed_out", !answer}, {"timeout_ms", base::to_millis(*bound)}});
    co_return std::nullopt;
  }
  co_return std::move(*answer);
}

OperationTask<DispatchOutcome> PageSteps::dispatch_action(const actions::BatchAction& action, base::Instant deadline,
                                                          AgentState& state,
                                                          std::optional<executor::RowReadAgain> row) {
  executor_.row_read_again = std::move(row);
  if (const auto* retrieve = std::get_if<actions::Retrieve>(&action.action)) {
    co_return co_await memory_actions_.retrieve(*retrieve, observed_.perception->url, state.memory);
  }
  if (const auto* query = std::get_if<actions::QueryMemory>(&action.action)) {
    co_return co_await memory_actions_.query(*query, observed_.perception->url, state.memory);
  }
  if (actions::is_browser_action(action.action)) {
    co_return DispatchOutcome{.outcome = co_await execute_browser_action(action, deadline, state)};
  }
  co_return DispatchOutcome{.outcome = co_await execute(action, state)};
}

Task<Outcome> PageSteps::execute_browser_action(const actions::BatchAction& action, base::Instant deadline,
                                                AgentState& state) {
  observed_.settled_at.reset();
  const trace_broker::ActionHold hold = co_await hold_trace_for_action(deadline);
  // Before the trace is admitted, so that the wait is no part of the action's capture.
  co_await wait_for_browser_to_catch_up(deadline);
  co_await bring_page_to_front(deadline);
  const auto admission = co_await context_.probe->admit_trace_capture(page_settle::CapturePurpose::Action, deadline);
  if (admission == page_settle::TraceAdmission::Refused) {
    context_.probe->finish_capture_cleanup();
    logging::debug(kOperationsTarget, "aborting the active action observation batch",
                   {{"stage", "traceCaptureAdmission"}});
    observer_.abort_action_batch();
    co_return Outcome{.result = kTraceRefused, .did_state_change = false};
  }

  co_await in_action_phase(action, "v2_before_dispatch", observer_.resolve_action_target(action.ref));
  co_await wait_for_browser_to_catch_up(deadline);
  Outcome outcome = co_await execute(action, state);
  action_observation::DispatchReport report{.arrival_sequence =
                                                std::exchange(executor_.dispatch_arrival, std::nullopt)};
  if (!outcome.success) report.failure = outcome.result;
  co_await in_action_phase(action, "v2_after_dispatch",
                           observer_.observe_after_dispatch(action.ref, std::move(report)));
  co_return outcome;
}

Task<Outcome> PageSteps::execute(const actions::BatchAction& action, AgentState& state) {
  const std::string_view kind = kind_name(action.action);
  log_phase(kPhaseStarted, action, "dispatch");
  executor_.places = observed_.perception ? &observed_.perception->places : nullptr;
  executor::ActionResult result = co_await executor::execute_action(executor_, action.action, state.tasks);
  executor_.places = nullptr;
  executor_.row_read_again.reset();
  logging::debug(
      kPhaseTarget, kPhaseCompleted,
      {{"action_ref", action.ref}, {"action_kind", kind}, {"phase", "dispatch"}, {"success", result.success}});
  co_return Outcome{
      .success = result.success, .result = std::move(result.message), .did_state_change = result.page_acted};
}

Task<> PageSteps::begin_action_batch(std::string decision_id, std::span<const actions::BatchAction> actions) {
  // A batch that is observed acts in the page, and the page is captured afresh after it: the snapshot's text would only
  // be held beside the large answers of the observation.
  observed_.snapshot.reset();
  const trace_broker::ActionHold hold = co_await hold_trace_for_action(std::nullopt);
  co_await wait_for_browser_to_catch_up(std::nullopt);
  co_await in_batch_phase("v2_begin_batch", observer_.begin_action_batch(decision_id, actions));
}

// The page calls of an action and of its observation have clocks of their own, which must not run while Chrome ends a
// trace and keeps the page from answering. When the wait gives up, at the bound of such an end or at the deadline, the
// action goes ahead, and its steps fail in their usual way.
Task<trace_broker::ActionHold> PageSteps::hold_trace_for_action(base::Deadline deadline) {
  const base::Instant start = base::now();
  trace_broker::ActionHold hold = co_await context_.probe->hold_trace_for_action(deadline);
  const std::uint64_t waited_ms = base::to_millis(base::elapsed_since(start));
  if (!hold.caught_up()) {
    logging::warn(kOperationsTarget, "the action goes ahead while the browser still ends a trace in the background",
                  {{"waited_ms", waited_ms}});
  } else if (waited_ms > 0) {
    logging::debug(kOperationsTarget, "the action waited for the browser to end a trace in the background",
                   {{"waited_ms", waited_ms}});
  }
  co_return hold;
}

// The observation's reads and the action's lookups are bounded by short clocks. When a step before them gave up on a
// request, the renderer may still be working on it, and a clock started now would run out behind that work: they start
// once the renderer has answered a request that costs it nothing, which comes after all that it was asked before.
// Only this operation's requests count: another session's page has a renderer of its own. The wait ends by the step's
// deadline, if it has one.
Task<> PageSteps::wait_for_browser_to_catch_up(base::Deadline deadline) {
  const protocol::GivenUpRequests& given_up = *context_.given_up;
  if (given_up.unanswered() == 0 || given_up_at_unanswered_echo_ == given_up.total()) co_return;
  const base::Instant end = std::min(base::from_now(kLongestCatchUp), deadline.value_or(base::Instant::max()));
  if (base::remaining_until(end) <= base::Duration::zero()) co_return;
  const auto echo = co_await async::with_deadline(
      end, protocol::bridge_evaluate(context_.peer(), context_.page(), kRendererEcho, {}));
  // An echo that ran out of time is not waited for again until something more is given up.
  if (echo) {
    given_up_at_unanswered_echo_.reset();
  } else {
    given_up_at_unanswered_echo_ = given_up.total();
  }
}

// A page behind another window or tab, as behind a popup that it opened, draws no frames, and each input event then
// waits for the browser's fallback frame, about a second. The launch already keeps hidden renderers at full priority
// and their timers running (the automation library's default switches, which the launch policy keeps), but that does
// not make a hidden page draw. Raising it does, and leaves the launch as the policy chose it. A page that cannot be
// raised is acted on as it is.
Task<> PageSteps::bring_page_to_front(base::Instant deadline) {
  const auto raised =
      co_await async::with_deadline(std::min(base::from_now(kLongestRaise), deadline),
                                    protocol::bridge_call(context_.peer(), context_.page(), "bringToFront"));
  if (!raised || !*raised) logging::debug(kOperationsTarget, "the session's page could not be brought to the front");
}

void PageSteps::note_action_skip(std::uint64_t ref, std::string_view reason) {
  observer_.note_action_skip(ref, reason);
}

Task<> PageSteps::finish_batch_observation() {
  return in_batch_phase("v2_finish_batch", observer_.finalize_action_batch());
}

}  // namespace galvertine::agent
