// What an operation carries from one iteration to the next, and the account of it that goes with every decision
// request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions/execution_action.h"
#include "json/value.h"

namespace galvertine::agent {

// Unresolved when the service left some of the request open.
enum class LatestRetrieve { None, Resolved, Unresolved };

// What the retrieve actions have left with the service.
struct RetrievalMemory {
  // Null before the first retrieve.
  json::Value session;
  LatestRetrieve latest = LatestRetrieve::None;
};

struct AgentState {
  // The first iteration is number 1.
  std::uint32_t iteration = 0;
  std::vector<actions::TaskItem> tasks;
  bool suppress_tasks = false;
  json::Array pending_search_queries;
  // The service keeps the history of the operation in this object, and extends it from `recorded`.
  std::optional<json::Object> history;
  // The outcome records since the last decision.
  json::Array recorded;
  bool has_ever_recorded = false;
  RetrievalMemory memory;
};

struct Outcome {
  bool success = false;
  std::string result;
  std::optional<std::string> reasoning;
  std::optional<bool> did_state_change;
  std::optional<json::Value> service_effect;
};

// Each adds one record to `recorded` and logs it. The log gets neither a typed text nor the result that repeats it.
void record_action_outcome(AgentState& state, const actions::BatchAction& action, const Outcome& outcome);
void record_skipped_action(AgentState& state, const actions::BatchAction& action, const Outcome& outcome);
// For what is not the outcome of one of the decision's actions, such as "thinking".
void record_event(AgentState& state, std::string_view name, const Outcome& outcome);

// The "state" of a perception.
json::Object build_decision_state(const AgentState& state);

}  // namespace galvertine::agent
