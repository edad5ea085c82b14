// The parameters of the agent methods, and the option patches that requests and sessions lay over the built-in
// defaults.
//
// The readers check keys, kinds and ranges, and refuse unknown keys. Absent params are passed as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/read.h"
#include "json/value.h"

namespace galvertine::protocol {

// The options that a run and a step both have. Whatever is empty is left to the layer below.
struct OptionsPatch {
  std::optional<std::string> model;
  std::optional<std::string> escalation_model;
  std::optional<std::uint64_t> timeout_ms;
  std::optional<bool> screenshot_enabled;
  std::optional<json::Value> result_schema;
  std::optional<bool> enable_retrieval;
  std::optional<double> max_cost;
};

struct AgentOptionsPatch : OptionsPatch {
  std::optional<std::uint32_t> max_iterations;
  std::optional<json::Value> mock_llm;
};

struct StepOptionsPatch : OptionsPatch {
  std::optional<std::uint32_t> max_actions;
  std::optional<bool> allow_navigation;
};

struct DefaultStepOptions {
  std::optional<std::uint32_t> max_actions;
};

struct AgentRunParams {
  std::string session_id;
  std::string goal;
  std::optional<AgentOptionsPatch> options;
};

struct AgentStepParams {
  std::string session_id;
  std::string instruction;
  std::optional<StepOptionsPatch> options;
};

struct AgentCheckParams {
  std::string session_id;
  std::string prompt;
  std::optional<std::string> model;
};

struct AgentExtractParams {
  std::string session_id;
  std::string prompt;
  std::optional<json::Value> schema;
  std::optional<std::string> model;
};

struct RetrievalOperationOptions {
  std::optional<std::string> model;
};

struct AgentRetrieveParams {
  std::string session_id;
  std::string prompt;
  std::optional<json::Value> schema;
  std::optional<RetrievalOperationOptions> options;
};

json::ReadResult<AgentRunParams> parse_agent_run_params(const json::Value& params);
json::ReadResult<AgentStepParams> parse_agent_step_params(const json::Value& params);
json::ReadResult<AgentCheckParams> parse_agent_check_params(const json::Value& params);
json::ReadResult<AgentExtractParams> parse_agent_extract_params(const json::Value& params);
json::ReadResult<AgentRetrieveParams> parse_agent_retrieve_params(const json::Value& params);

// These read what a session has stored. A failure begins "invalid defaultAgentOptions: " or "invalid
// defaultStepOptions: ".
json::ReadResult<std::optional<AgentOptionsPatch>> read_default_agent_options(const std::optional<json::Value>& stored);
json::ReadResult<std::optional<DefaultStepOptions>> read_default_step_options(const std::optional<json::Value>& stored);

}  // namespace galvertine::protocol
