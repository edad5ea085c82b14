// The effective options of one operation: the built-in values, then the session's defaults, then the request's own.
// No value is checked or clamped, so a bound of 0 ends the loop before its first iteration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/time.h"
#include "json/value.h"
#include "protocol/sdk/agent_params.h"

namespace galvertine::agent {

inline constexpr const char* kDefaultModel = "standard";

struct ResolvedAgentOptions {
  // The model of the decisions.
  std::string model = kDefaultModel;
  // The model that the request, or else the session, named. The retrieval exchanges send only this one.
  std::optional<std::string> requested_model;
  base::Duration timeout = 5min;
  std::uint32_t max_iterations = 30;
  std::optional<double> max_cost_usd;
  bool screenshot_enabled = true;
  std::optional<json::Value> result_schema;
  std::optional<json::Value> mock_llm;
  // The request itself asks for a result. A session's defaults cannot turn this on.
  bool retrieval = false;
  bool step_mode = false;
  bool allow_navigation = true;
};

ResolvedAgentOptions resolve_run_options(const std::optional<protocol::AgentOptionsPatch>& session_defaults,
                                         const std::optional<protocol::AgentOptionsPatch>& request);

ResolvedAgentOptions resolve_step_options(const std::optional<protocol::AgentOptionsPatch>& session_defaults,
                                          const std::optional<protocol::DefaultStepOptions>& session_step_defaults,
                                          const std::optional<protocol::StepOptionsPatch>& request);

}  // namespace galvertine::agent
