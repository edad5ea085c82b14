/*
 * Turns the JSON parameters of the agent methods, and the option defaults a session has stored,
 * into the plain structs of the header. Constant tables tie each JSON key to a struct member, and
 * a table can serve as the reader of a nested object in another, so the option tables stand above
 * the request tables that use them. The parse functions apply one table to the whole params value.
 * The two functions for stored defaults go through a shared helper, which lets the defaults be
 * absent and puts their name before an error. Nothing here keeps state.
 */
#include "protocol/sdk/agent_params.h"

#include <fmt/format.h>

#include "json/record.h"

namespace galvertine::protocol {
namespace {

using json::field;

// clang-format off
constexpr auto kAgentOptions = json::strict_record<AgentOptionsPatch>("AgentOptionsPatch",
    field("model",             &AgentOptionsPatch::model),
    field("escalationModel",   &AgentOptionsPatch::escalation_model),
    field("maxIterations",     &AgentOptionsPatch::max_iterations),
    field("timeout",           &AgentOptionsPatch::timeout_ms),
    field("screenshotEnabled", &AgentOptionsPatch::screenshot_enabled),
    field("resultSchema",      &AgentOptionsPatch::result_schema),
    field("enableRetrieval",   &AgentOptionsPatch::enable_retrieval),
    field("maxCost",           &AgentOptionsPatch::max_cost),
    field("mockLLM",           &AgentOptionsPatch::mock_llm));

// Steps and runs share the members of OptionsPatch, but each table lists them for itself, so a new
// shared option needs a line in both. Keys of the other kind are refused: "maxIterations" fails in
// a step, as "allowNavigation" does in a run.
constexpr auto kStepOptions = json::strict_record<StepOptionsPatch>("StepOptionsPatch",
    field("model",             &StepOptionsPatch::model),
    field("escalationModel",   &StepOptionsPatch::escalation_model),
    field("timeout",           &StepOptionsPatch::timeout_ms),
    field("screenshotEnabled", &StepOptionsPatch::screenshot_enabled),
    field("maxActions",        &StepOptionsPatch::max_actions),
    field("allowNavigation",   &StepOptionsPatch::allow_navigation),
    field("resultSchema",      &StepOptionsPatch::result_schema),
    field("enableRetrieval",   &StepOptionsPatch::enable_retrieval),
    field("maxCost",           &StepOptionsPatch::max_cost));

// Narrower than the options of a step request: {"maxActions": 5} is accepted as a stored default,
// while adding "model" to it makes the read fail.
constexpr auto kDefaultStepOptions = json::strict_record<DefaultStepOptions>("DefaultStepOptions",
    field("maxActions", &DefaultStepOptions::max_actions));

constexpr auto kRetrievalOptions = json::strict_record<RetrievalOperationOptions>("RetrievalOperationOptions",
    field("model", &RetrievalOperationOptions::model));

// The nested options use the same table as a session's stored agent defaults, so a key added there
// is accepted in both places.
constexpr auto kRun = json::strict_record<AgentRunParams>("AgentRunParams",
    field("sessionId", &AgentRunParams::session_id),
    field("goal",      &AgentRunParams::goal),
    field("options",   &AgentRunParams::options, kAgentOptions));

constexpr auto kStep = json::strict_record<AgentStepParams>("AgentStepParams",
    field("sessionId",   &AgentStepParams::session_id),
    field("instruction", &AgentStepParams::instruction),
    field("options",     &AgentStepParams::options, kStepOptions));

constexpr auto kCheck = json::strict_record<AgentCheckParams>("AgentCheckParams",
    field("sessionId", &AgentCheckParams::session_id),
    field("prompt",    &AgentCheckParams::prompt),
    field("model",     &AgentCheckParams::model));

// Here "model" sits beside the prompt, whereas a retrieve request takes it inside "options" and
// refuses it at this level.
constexpr auto kExtract = json::strict_record<AgentExtractParams>("AgentExtractParams",
    field("sessionId", &AgentExtractParams::session_id),
    field("prompt",    &AgentExtractParams::prompt),
    field("schema",    &AgentExtractParams::schema),
    field("model",     &AgentExtractParams::model));

constexpr auto kRetrieve = json::strict_record<AgentRetrieveParams>("AgentRetrieveParams",
    field("sessionId", &AgentRetrieveParams::session_id),
    field("prompt",    &AgentRetrieveParams::prompt),
    field("schema",    &AgentRetrieveParams::schema),
    field("options",   &AgentRetrieveParams::options, kRetrievalOptions));
// clang-format on

template <class Options, class Reader>
json::ReadResult<std::optional<Options>> read_stored(std::string_view name, const std::optional<json::Value>& stored,
                                                     const Reader& reader) {
  // Nothing stored is a success with an empty optional, not an error. A stored JSON null is still
  // a value and goes to the reader.
  if (!stored) return std::nullopt;
  auto options = reader(*stored);
  // The name tells which stored setting was bad, since the reader's own error is passed on
  // unchanged after it.
  if (!options) return fail(fmt::format("invalid {}: {}", name, options.error()));
  return *std::move(options);
}

}  // namespace

json::ReadResult<AgentRunParams> parse_agent_run_params(const json::Value& params) {
  return kRun(params);
}

json::ReadResult<AgentStepParams> parse_agent_step_params(const json::Value& params) {
  return kStep(params);
}

json::ReadResult<AgentCheckParams> parse_agent_check_params(const json::Value& params) {
  return kCheck(params);
}

json::ReadResult<AgentExtractParams> parse_agent_extract_params(const json::Value& params) {
  return kExtract(params);
}

json::ReadResult<AgentRetrieveParams> parse_agent_retrieve_params(const json::Value& params) {
  return kRetrieve(params);
}

json::ReadResult<std::optional<AgentOptionsPatch>> read_default_agent_options(
    const std::optional<json::Value>& stored) {
  return read_stored<AgentOptionsPatch>("defaultAgentOptions", stored, kAgentOptions);
}

json::ReadResult<std::optional<DefaultStepOptions>> read_default_step_options(
    const std::optional<json::Value>& stored) {
  return read_stored<DefaultStepOptions>("defaultStepOptions", stored, kDefaultStepOptions);
}

}  // namespace galvertine::protocol
