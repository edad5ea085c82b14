// Gets the account of the last batch to the decision service: within the wire limits, and acknowledged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "action_effects/sealed_observation.h"
#include "agent/operation_error.h"
#include "service_client/answers/decision_response.h"

namespace galvertine::agent {

// Shrinks the observation and its baseline as far as they must be, with a warning for each.
OperationTask<action_effects::SealedObservation> fit_for_sending(action_effects::SealedObservation sealed);

// The identities that the service must repeat.
class SentObservation {
 public:
  explicit SentObservation(const action_effects::ActionObservation& observation)
      : decision_id_(observation.decision_id), batch_id_(observation.batch_id), baseline_id_(observation.baseline_id) {}

  // `sealed_decision_id` is that of the batch which the observer holds.
  Result<void, ActionExecutionFailure> check_acknowledgement(std::optional<std::string_view> sealed_decision_id,
                                                             const service_client::DecisionResponse& response) const;

 private:
  std::string decision_id_;
  std::string batch_id_;
  std::string baseline_id_;
};

}  // namespace galvertine::agent
