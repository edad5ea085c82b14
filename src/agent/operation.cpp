#include "agent/operation.h"

#include "agent/log_target.h"
#include "agent/loop/decide_act_loop.h"
#include "agent/steps/operation_context.h"
#include "agent/steps/page_steps.h"
#include "async/timer.h"
#include "base/ids.h"
#include "base/text.h"
#include "logging/log.h"
#include "protocol/bridge.h"

namespace galvertine::agent {
namespace {

using service_client::FinalizeExchangeResult;

constexpr std::size_t kMaxLoggedGoalScalars = 300;
constexpr std::size_t kMaxLoggedReasonScalars = 500;
constexpr auto kTeardownBudget = 500ms;
// A page that is stuck in a script never answers.
constexpr auto kFinalUrlTimeout = 2s;

OperationTask<LoopOutcome> run_loop(OperationContext& context) {
  PageSteps steps(context);
  auto outcome = co_await run_decide_act_loop(steps, context.options(), context.request.cancellation);

  if (co_await context.probe->await_capture_cleanup(kTeardownBudget) == page_settle::CleanupWait::TimedOut) {
    logging::warn(kOperationsTarget,
                  "operation capture cleanup exceeded its teardown budget; trace recovery continues in the background",
                  {{"timeout_ms", base::to_millis(kTeardownBudget)}});
  }
  if (!outcome && std::holds_alternative<Cancelled>(outcome.error())) {
    logging::info(kOperationsTarget, "operation cancelled");
  } else if (!outcome) {
    logging::warn(kOperationsTarget, "operation failed", {{"error", format_operation_error(outcome.error())}});
  }
  co_return outcome;
}

// Empty when the page does not tell.
Task<std::string> read_final_url(const OperationContext& context) {
  const auto url = co_await async::with_timeout(
      kFinalUrlTimeout, protocol::bridge_evaluate(context.peer(), context.page(), "() => window.location.href"));
  co_return std::string(url && *url ? json::View(**url).string_or("") : "");
}

OperationTask<FinalizeExchangeResult> finalize(OperationContext& context, json::Value memory_session) {
  std::string url = co_await read_final_url(context);
  co_return CO_TRY(co_await service_client::run_finalize_exchange(
      *context.client, context.exchange_context(std::move(url)), std::move(memory_session)));
}

Result<void, OperationError> add_retrieval(OperationResult& result, FinalizeExchangeResult finalized) {
  if (!finalized.completion) return {};
  auto [value, summary] = TRY(retrieval::conclude_retrieval(
      std::move(finalized),
      {.log_target = kOperationsTarget, .trace_id = result.trace_id, .cost_usd = result.cost_usd}));
  result.value.emplace(std::move(value));
  result.retrieval = std::move(summary);
  return {};
}

}  // namespace

OperationTask<OperationResult> run_agent_operation(AgentOperationRequest request) {
  const std::string operation_id = base::new_operation_id();
  const logging::Span span("op", {{"run_id", operation_id}});
  logging::info(kOperationsTarget, "operation start",
                {{"goal", base::truncate_with_ellipsis(request.goal, kMaxLoggedGoalScalars)},
                 {"max_iterations", request.options.max_iterations}});

  auto client =
      CO_TRY(service_client::new_hosted_decision_client(request.api_key, request.hosted_request_timeout, operation_id));
  OperationContext context{request, std::move(client), std::make_shared<page_settle::SettlementProbe>(request.target)};
  const base::ContextScope counting(protocol::counts_given_up_requests(context.given_up));
  LoopOutcome loop = CO_TRY(co_await run_loop(context));

  auto answer =
      co_await async::unless_cancelled(request.cancellation, finalize(context, std::move(loop.state.memory.session)));
  if (!answer) co_return fail(Cancelled{});
  FinalizeExchangeResult finalized = CO_TRY(std::move(*answer));
  loop.usage += finalized.usage;

  OperationResult result{.ok = loop.stop.success,
                         .reason = std::move(loop.stop.reason),
                         .cost_usd = loop.usage.cost_usd.value_or(0),
                         .iterations = loop.state.iteration,
                         .trace_id = operation_id};
  CO_TRY(add_retrieval(result, std::move(finalized)));
  logging::info(kOperationsTarget, "operation end",
                {{"success", result.ok},
                 {"iterations", result.iterations},
                 {"cost_usd", result.cost_usd},
                 {"reason", base::truncate_with_ellipsis(result.reason, kMaxLoggedReasonScalars)}});
  co_return result;
}

}  // namespace galvertine::agent
