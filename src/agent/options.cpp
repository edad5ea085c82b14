#include "agent/options.h"

namespace galvertine::agent {
namespace {

constexpr std::uint32_t kDefaultStepActions = 15;

template <class Target, class T>
void overlay(Target& target, const std::optional<T>& value) {
  if (value) target = *value;
}

void merge_shared_options(ResolvedAgentOptions& options, const protocol::OptionsPatch& patch) {
  overlay(options.model, patch.model);
  overlay(options.requested_model, patch.model);
  overlay(options.screenshot_enabled, patch.screenshot_enabled);
  overlay(options.result_schema, patch.result_schema);
  overlay(options.max_cost_usd, patch.max_cost);
  if (patch.timeout_ms) options.timeout = base::from_millis(*patch.timeout_ms);
}

void merge_options_patch(ResolvedAgentOptions& options, const protocol::AgentOptionsPatch& patch) {
  merge_shared_options(options, patch);
  overlay(options.max_iterations, patch.max_iterations);
  overlay(options.mock_llm, patch.mock_llm);
}

bool asks_for_result(const protocol::OptionsPatch& request) {
  return request.result_schema.has_value() || request.enable_retrieval.value_or(false);
}

}  // namespace

ResolvedAgentOptions resolve_run_options(const std::optional<protocol::AgentOptionsPatch>& session_defaults,
                                         const std::optional<protocol::AgentOptionsPatch>& request) {
  ResolvedAgentOptions options;
  if (session_defaults) merge_options_patch(options, *session_defaults);
  if (request) merge_options_patch(options, *request);
  options.retrieval = request && asks_for_result(*request);
  return options;
}

ResolvedAgentOptions resolve_step_options(const std::optional<protocol::AgentOptionsPatch>& session_defaults,
                                          const std::optional<protocol::DefaultStepOptions>& session_step_defaults,
                                          const std::optional<protocol::StepOptionsPatch>& request) {
  ResolvedAgentOptions options = resolve_run_options(session_defaults, std::nullopt);
  options.step_mode = true;
  options.allow_navigation = false;
  options.max_iterations = kDefaultStepActions;
  if (session_step_defaults) overlay(options.max_iterations, session_step_defaults->max_actions);
  if (!request) return options;

  merge_shared_options(options, *request);
  overlay(options.max_iterations, request->max_actions);
  overlay(options.allow_navigation, request->allow_navigation);
  options.retrieval = asks_for_result(*request);
  if (options.retrieval) options.model = request->model.value_or(kDefaultModel);
  return options;
}

}  // namespace galvertine::agent
