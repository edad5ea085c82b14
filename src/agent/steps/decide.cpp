#include "agent/steps/decide.h"

#include "agent/steps/model_screenshots.h"
#include "agent/steps/observation_delivery.h"
#include "async/pool.h"
#include "logging/startup.h"
#include "service_client/calls/decision.h"

namespace galvertine::agent {
namespace {

json::Object client_capabilities() {
  json::Object capabilities{{"enableCodeExecution", true}, {"orderedSearchContinuationV1", true}};
  if (model_screenshots_enabled(logging::retention_handle())) capabilities["debugPreparedScreenshotV1"] = true;
  return capabilities;
}

}  // namespace

OperationTask<Decision> decide(const OperationContext& context, action_observation::ActionObservationV2& observer,
                               std::shared_ptr<const Perception> perception, base::SharedText snapshot,
                               const AgentState& state) {
  service_client::DecisionInput input{.raw_snapshot = std::move(snapshot),
                                      .snapshot_version = state.iteration,
                                      .model = context.options().model,
                                      .client_capabilities = client_capabilities(),
                                      .mock_llm = context.options().mock_llm};
  std::optional<SentObservation> sent;
  if (auto sealed = observer.seal_action_observation()) {
    input.observed_batch = CO_TRY(co_await fit_for_sending(*std::move(sealed)));
    sent.emplace(input.observed_batch->observation);
  }
  // The client trims its input to the wire budget, so it gets a copy.
  input.perception = co_await async::run_on_pool([perception] { return perception->members; });
  input.perception["state"] = build_decision_state(state);

  auto decision = co_await service_client::request_decision(*context.client, std::move(input));

  auto screenshot = decision ? std::move(decision->debug_prepared_screenshot)
                             : service_client::debug_prepared_screenshot(decision.error());
  if (screenshot) {
    co_await save_model_screenshot(logging::retention_handle(), context.operation_id(), state.iteration,
                                   std::move(*screenshot));
  }
  if (decision && sent) {
    CO_TRY(sent->check_acknowledgement(observer.sealed_decision_id(), *decision));
    observer.clear_sealed_batch();
  }
  co_return CO_TRY(std::move(decision));
}

}  // namespace galvertine::agent
