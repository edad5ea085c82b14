// The body of a decide call: what goes into it, the checks on that, its size budget and its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "action_effects/sealed_observation.h"
#include "base/shared_text.h"
#include "service_client/client.h"

namespace galvertine::service_client {

// Of the body before compression.
inline constexpr std::uint64_t kDecisionWireBudgetBytes = 63 * 1024 * 1024;

struct DecisionInput {
  // Sent with its members in key order, less "system", "tasksEnabled" and "useSearchTool".
  json::Object perception;
  // The text of a JSON object, which the caller vouches for. It is sent as it stands, as the member "snapshot" of the
  // perception's "browserSignals", and must be given exactly when the perception has that object.
  base::SharedText raw_snapshot;
  std::uint64_t snapshot_version = 0;
  std::optional<action_effects::SealedObservation> observed_batch;
  std::optional<std::string> model;
  std::optional<std::string> service_tier;
  std::optional<json::Object> client_capabilities;
  std::optional<json::Value> mock_llm;
};

// Fits the observation, checks everything, and removes the perception members that are not sent.
HostedResult<void> prepare_decision_input(DecisionInput& input);

struct DecisionRequest {
  RequestIdentity identity;
  // Has passed `prepare_decision_input`.
  DecisionInput input;
};

// While the body is over the budget, drops the search bundle and then the page-text index. Fails first when the
// perception has a member of the name under which the observation or the baseline goes.
HostedResult<void> fit_to_wire_budget(DecisionRequest& request, std::uint64_t budget_bytes = kDecisionWireBudgetBytes);

void write_json(json::Writer& writer, const DecisionRequest& request);

}  // namespace galvertine::service_client
