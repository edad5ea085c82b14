#include "agent/loop/decide_act_loop.h"

#include <fmt/format.h>

#include "agent/loop/batch_execution.h"
#include "agent/loop/prepared_batch.h"
#include "base/text.h"

namespace galvertine::agent {
namespace {

LoopResult<> begin_iteration(LoopContext& loop, const ResolvedAgentOptions& options) {
  TRY(loop.guard.check_interruption());
  const bool is_over_budget = options.max_cost_usd && loop.usage.cost_usd.value_or(0) >= *options.max_cost_usd;
  // The cost limit has no text of its own.
  if (loop.state.iteration >= options.max_iterations || is_over_budget) {
    return fail(StopReason{.reason = "Max iterations reached"});
  }
  ++loop.state.iteration;
  return {};
}

void take_in(LoopContext& loop, Decision& decision) {
  if (decision.history) loop.state.history = std::move(decision.history);
  loop.state.recorded.clear();
  loop.usage += decision.usage;
  if (decision.pending_search_queries) loop.state.pending_search_queries = std::move(*decision.pending_search_queries);
}

void record_thinking(AgentState& state, std::string_view text) {
  record_event(state, "thinking",
               {.success = true, .result = std::string(base::is_blank(text) ? "(empty response)" : base::trim(text))});
  state.suppress_tasks = false;
}

void record_skipped_done(AgentState& state, const SkippedDone& done) {
  record_event(
      state, "done (skipped)",
      {.result = fmt::format("done was skipped because it was batched with {} other tool(s). done must be called "
                             "alone, after the effect of prior actions is visible in the DOM.",
                             done.other_actions),
       .reasoning = done.reason.empty() ? std::nullopt : std::optional("skipped reason was: " + done.reason)});
}

Task<LoopResult<BatchEnd>> execute_observed_batch(LoopContext& loop, const PreparedBatch& batch,
                                                  std::string decision_id) {
  if (!batch.has_browser_action()) co_return co_await execute_batch(loop, batch);
  CO_TRY(co_await loop.guard.run(loop.steps.begin_action_batch(std::move(decision_id), batch.actions)));
  const BatchEnd end = CO_TRY(co_await execute_batch(loop, batch));
  CO_TRY(co_await loop.guard.run(loop.steps.finish_batch_observation()));
  co_return end;
}

// A typed text is told of by its length alone, to the SDK as to the log, unless it is known to go into a field that
// holds no password.
Task<LoopResult<TypedText>> typed_text_of(LoopContext& loop, const PreparedBatch& batch) {
  const auto* typing = std::get_if<actions::TypeText>(&batch.actions.front().action);
  if (typing == nullptr) co_return TypedText::Quoted;
  const bool shows = CO_TRY(co_await loop.guard.run(loop.steps.shows_typing(*typing)));
  co_return shows ? TypedText::Quoted : TypedText::Counted;
}

Task<LoopResult<PageHistory>> act(LoopContext& loop, const ResolvedAgentOptions& options, Decision decision) {
  AgentState& state = loop.state;
  const PreparedBatch batch = prepare_batch(std::move(decision.actions), decision.text.value_or(""), options.retrieval);
  if (batch.skipped_done) record_skipped_done(state, *batch.skipped_done);
  const TypedText typed = CO_TRY(co_await typed_text_of(loop, batch));
  loop.steps.report_progress(
      {.iteration = state.iteration, .message = batch.message, .action = describe_batch(batch, typed)});
  state.suppress_tasks = batch.has_task_update() && !batch.has_page_action();

  const BatchEnd end = CO_TRY(co_await execute_observed_batch(loop, batch, std::move(decision.decision_id)));

  if (end == BatchEnd::Clean && !batch.skipped_done && decision.pending_search_queries_after_actions) {
    state.pending_search_queries = std::move(*decision.pending_search_queries_after_actions);
    state.suppress_tasks = false;
  }
  const bool is_untouched = !batch.has_page_action() || (end == BatchEnd::InvalidAction && !batch.has_browser_action());
  co_return is_untouched ? PageHistory::Untouched : PageHistory::MayHaveChanged;
}

Task<LoopResult<PageHistory>> run_iteration(LoopContext& loop, const ResolvedAgentOptions& options,
                                            PageHistory history) {
  CO_TRY(begin_iteration(loop, options));
  const Observation observation =
      CO_TRY(co_await loop.guard.run_fallible(loop.steps.observe_page(loop.guard.deadline(), history)));
  if (observation == Observation::TooLittleTime) co_return fail(StepGuard::timeout_reached());

  Decision decision = CO_TRY(co_await loop.guard.run_fallible(loop.steps.decide_next_actions(loop.state)));
  take_in(loop, decision);
  if (!decision.actions.empty()) co_return co_await act(loop, options, std::move(decision));
  record_thinking(loop.state, decision.text.value_or(""));
  co_return PageHistory::Untouched;
}

}  // namespace

OperationTask<LoopOutcome> run_decide_act_loop(Steps& steps, const ResolvedAgentOptions& options,
                                               async::CancellationSignal cancellation) {
  LoopContext loop{.steps = steps, .guard = StepGuard(std::move(cancellation), base::from_now(options.timeout))};
  LoopResult<PageHistory> history = PageHistory::MayHaveChanged;
  while (history) history = co_await run_iteration(loop, options, *history);

  if (auto* failure = std::get_if<OperationError>(&history.error())) co_return fail(std::move(*failure));
  co_return LoopOutcome{std::get<StopReason>(history.error()), std::move(loop.state), loop.usage};
}

}  // namespace galvertine::agent
