#include "agent/agent_state.h"

#include "agent/action_description.h"
#include "base/text.h"
#include "logging/log.h"

namespace galvertine::agent {
namespace {

constexpr std::string_view kLogTarget = "galvertine_agent::state";
constexpr std::size_t kMaxLoggedResultScalars = 500;

void log_outcome(const AgentState& state, std::string_view name, const Outcome& outcome) {
  logging::info(kLogTarget, "action",
                {{"iteration", state.iteration},
                 {"action", name},
                 {"success", outcome.success},
                 {"result", base::truncate_with_ellipsis(outcome.result, kMaxLoggedResultScalars)}});
}

void log_action(const AgentState& state, const actions::ExecutionAction& action, std::string_view suffix,
                const Outcome& outcome) {
  const std::string name = describe_action_for_log(action).append(suffix);
  if (!std::holds_alternative<actions::TypeText>(action)) return log_outcome(state, name, outcome);
  logging::info(kLogTarget, "action", {{"iteration", state.iteration}, {"action", name}, {"success", outcome.success}});
}

void append_record(AgentState& state, json::Object record, const Outcome& outcome) {
  record["iteration"] = state.iteration;
  record["success"] = outcome.success;
  record["result"] = outcome.result;
  json::set_if_present(record, "reasoning", outcome.reasoning);
  json::set_if_present(record, "didStateChange", outcome.did_state_change);
  json::set_if_present(record, "serviceEffect", outcome.service_effect);
  state.recorded.push_back(std::move(record));
  state.has_ever_recorded = true;
}

json::Object task_item_value(const actions::TaskItem& task) {
  return {{"id", task.id}, {"title", task.title}, {"status", to_string(task.status)}};
}

}  // namespace

void record_action_outcome(AgentState& state, const actions::BatchAction& action, const Outcome& outcome) {
  log_action(state, action.action, "", outcome);
  append_record(state, {{"ref", action.ref}}, outcome);
}

void record_skipped_action(AgentState& state, const actions::BatchAction& action, const Outcome& outcome) {
  log_action(state, action.action, " (skipped)", outcome);
  append_record(state, {{"ref", action.ref}, {"skipped", true}}, outcome);
}

void record_event(AgentState& state, std::string_view name, const Outcome& outcome) {
  log_outcome(state, name, outcome);
  append_record(state, {{"event", true}, {"action", name}}, outcome);
}

json::Object build_decision_state(const AgentState& state) {
  json::Object block{{"tasks", json::array_of(state.tasks, task_item_value)},
                     {"actionHistory", json::Array()},
                     {"iteration", state.iteration},
                     {"suppressTasks", state.suppress_tasks},
                     {"collected", json::Array()}};
  if (!state.pending_search_queries.empty()) block["pendingSearchQueries"] = state.pending_search_queries;
  json::set_if_present(block, "history", state.history);
  if (!state.recorded.empty()) block["recorded"] = state.recorded;
  return block;
}

}  // namespace galvertine::agent
