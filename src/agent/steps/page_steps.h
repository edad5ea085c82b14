// The loop's steps on a real page and the real service.
#pragma once

#include "action_observation/observer.h"
#include "agent/loop/steps.h"
#include "agent/steps/memory_actions.h"
#include "agent/steps/observe.h"
#include "agent/steps/operation_context.h"
#include "executor/execution_context.h"

namespace galvertine::agent {

class PageSteps final : public Steps {
 public:
  explicit PageSteps(const OperationContext& context);

  OperationTask<Observation> observe_page(base::Instant deadline, PageHistory history) override;
  OperationTask<Decision> decide_next_actions(const AgentState& state) override;
  void report_progress(const Progress& progress) override;
  Task<bool> shows_typing(const actions::TypeText& typing) override;
  Task<std::optional<BrowserTargetProbe>> probe_target(ProbedTarget target, std::optional<base::Duration> bound,
                                                       const TargetBasis* basis) override;
  OperationTask<DispatchOutcome> dispatch_action(const actions::BatchAction& action, base::Instant deadline,
                                                 AgentState& state, std::optional<executor::RowReadAgain> row) override;
  Task<> begin_action_batch(std::string decision_id, std::span<const actions::BatchAction> actions) override;
  void note_action_skip(std::uint64_t ref, std::string_view reason) override;
  Task<> finish_batch_observation() override;

 private:
  Task<Outcome> execute(const actions::BatchAction& action, AgentState& state);
  Task<Outcome> execute_browser_action(const actions::BatchAction& action, base::Instant deadline, AgentState& state);
  Task<trace_broker::ActionHold> hold_trace_for_action(base::Deadline deadline);
  Task<> wait_for_browser_to_catch_up(base::Deadline deadline);
  Task<> bring_page_to_front(base::Instant deadline);

  const OperationContext& context_;
  MemoryActions memory_actions_{context_};
  executor::ExecutionContext executor_;
  ObservationCache observed_;
  action_observation::ActionObservationV2 observer_;
  // How many requests had been given up when an echo last ran out of time.
  std::optional<std::uint64_t> given_up_at_unanswered_echo_;
};

}  // namespace galvertine::agent
