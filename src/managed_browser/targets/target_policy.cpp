#include "managed_browser/targets/target_policy.h"

#include <utility>
#include <vector>

#include "async/combine.h"
#include "managed_browser/ingress/event_names.h"
#include "managed_browser/log_target.h"
#include "managed_browser/targets/policy_steps.h"

namespace galvertine::managed_browser {
namespace {

struct PolicyOutcome {
  ChildCommandResult policy = {};
  ChildCommandResult resume = {};
};

Task<ChildCommandResult> run_step(PendingChildResponses& commands, const TargetAddress& address, PolicyStep step) {
  const ChildCommandResult result =
      co_await commands.send_child_cdp_command(address, std::move(step.method), std::move(step.params));
  if (!result && step.tolerated && result.error().refusal == step.tolerated) co_return {};
  co_return result;
}

Task<ChildCommandResult> resume(PendingChildResponses& commands, const TargetAddress& address) {
  return commands.send_child_cdp_command(address, "Runtime.runIfWaitingForDebugger", {});
}

void announce_to_settlement(const PolicyTarget& target) {
  if (!target.context || !target.context->settlement) return;
  target.context->settlement->ingest_settlement_event(target.address.owner_key(), kAttachedToTarget,
                                                      json::Object{{"type", target.record.type}});
}

Task<PolicyOutcome> apply_step_by_step(const PolicyTarget& target, std::vector<PolicyStep> steps,
                                       PendingChildResponses& commands) {
  for (PolicyStep& step : steps) {
    ChildCommandResult result = co_await run_step(commands, target.address, std::move(step));
    if (!result) co_return {.policy = std::move(result)};
  }
  announce_to_settlement(target);
  co_return {.resume = co_await resume(commands, target.address)};
}

// A tab that is severed from its opener has no renderer until it is resumed, and answers nothing before that. Chrome
// still applies the commands in the order sent, so the overrides hold from the tab's first request.
Task<PolicyOutcome> apply_all_at_once(const PolicyTarget& target, std::vector<PolicyStep> steps,
                                      PendingChildResponses& commands) {
  std::vector<Task<ChildCommandResult>> sends;
  for (PolicyStep& step : steps) sends.push_back(run_step(commands, target.address, std::move(step)));
  announce_to_settlement(target);
  auto [results, resumed] = co_await async::join(async::join_all(std::move(sends)), resume(commands, target.address));
  for (ChildCommandResult& result : results) {
    if (!result) co_return {.policy = std::move(result)};
  }
  co_return {.resume = std::move(resumed)};
}

}  // namespace

Task<> apply_target_policy(PolicyTarget target, PendingChildResponses& commands, const TargetRetirement& retirement) {
  const AttachedTargetRecord& record = target.record;
  if (!record.waiting_for_debugger || !is_policy_target_type(record.type)) {
    logging::warn(kLogTarget, "attached target is unpausable or of an unexpected type; leaving it alone",
                  {{"target_id", record.target_id},
                   {"target_type", record.type},
                   {"waiting_for_debugger", record.waiting_for_debugger}});
    co_return;
  }

  std::vector<PolicyStep> steps;
  if (target.context) steps = plan_policy_steps(record.type, *target.context);
  const auto apply = record.severed_from_opener ? apply_all_at_once : apply_step_by_step;
  const PolicyOutcome outcome = co_await apply(target, std::move(steps), commands);

  const auto discard = [&](std::string_view message, const ChildCommandError& error) {
    logging::warn(kLogTarget, message,
                  {{"target_type", record.type}, {"target_id", record.target_id}, {"error", error.text}});
    retirement.spawn_target_close(record.target_id);
  };
  if (!outcome.policy) {
    discard("managed target policy failed before script execution; discarding the target", outcome.policy.error());
  } else if (!outcome.resume) {
    discard("managed target could not resume after native policy; discarding the target", outcome.resume.error());
  }
}

}  // namespace galvertine::managed_browser
