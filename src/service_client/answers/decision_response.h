// The answer to a decide call. It is read whole or not at all: an unknown member, or one malformed action, fails it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "action_effects/comparison_baseline.h"
#include "actions/execution_action.h"
#include "service_client/error.h"
#include "service_client/usage.h"

namespace galvertine::service_client {

// Members that nothing acts on, such as the answer's own comparison baseline, are validated and dropped.
struct DecisionResponse {
  std::string decision_id;
  // Empty exactly when the service calls the decision terminal.
  std::vector<actions::ExecutionAction> actions;
  std::optional<std::string> text;
  Usage usage;
  // Lists of {kind, query, offset}, as received.
  std::optional<json::Array> pending_search_queries;
  std::optional<json::Array> pending_search_queries_after_actions;
  std::optional<action_effects::ActionObservationAckV1> action_observation_ack;
  std::optional<json::Object> history;
  // JPEG bytes of the screenshot as the model saw it.
  std::optional<std::string> debug_prepared_screenshot;
};

// A failure is the text of the first fault.
Result<DecisionResponse, std::string> read_decision_response(json::View answer);

// The JPEG bytes in the "debugPreparedScreenshot" of an answer, or of a failed call's error body. An unusable one is
// dropped with a warning.
std::optional<std::string> debug_prepared_screenshot(json::View answer);
std::optional<std::string> debug_prepared_screenshot(const HostedClientError& error);

}  // namespace galvertine::service_client
