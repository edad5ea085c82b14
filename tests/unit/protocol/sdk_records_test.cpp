/*
 * Runs JSON text through the parsers of session and agent parameters, then writes result records
 * back to JSON. Each parameter record can come as an object with named members or as an array in a
 * fixed order, and both ways are checked. Failed parses are compared by their exact words, since
 * the wording is part of what the SDK sees. The default options stay raw JSON when a session
 * starts and are checked by separate readers, so their errors are tested apart from those of the
 * session.
 */
#include <gmock/gmock.h>

#include "json/writer.h"
#include "protocol/sdk/agent_params.h"
#include "protocol/sdk/results.h"
#include "protocol/sdk/session_params.h"
#include "support/parsed.h"

namespace galvertine::protocol {
namespace {

using testing::parsed;

// A parse that succeeds gives the word "success", which matches none of the expected messages, so
// the table reports an ordinary mismatch instead of asking a successful result for its error.
std::string failure(const auto& parse, std::string_view text) {
  const auto result = parse(parsed(text));
  return result ? "success" : result.error();
}

TEST(Params, ASessionStartIsReadInFull) {
  const SessionStartParams params = parse_session_start_params(parsed(R"({
      "sdkSessionId": "s", "apiKey": "key", "llmTimeoutMs": 5, "defaultAgentOptions": 42, "defaultStepOptions": null,
      "logging": {"level": "debug"},
      "browser": {"capabilityMode": "navigation-only", "startUrl": "u", "headless": false, "useProxy": true,
                  "viewport": {"width": 3, "height": 4}, "defaultTimeoutMs": 6,
                  "contextOptions": {"$galvertineBridge": "reference", "id": "o", "kind": "Object"}}})"))
                                        .value();
  EXPECT_EQ(params.api_key->expose(), "key");
  EXPECT_EQ(params.llm_timeout_ms, 5u);
  // The number 42 is no options record, yet the session still parses, because the value is kept as
  // it came. It is read_default_agent_options that refuses it, as the table of failures below
  // shows.
  EXPECT_EQ(params.default_agent_options, json::Value(42));
  // A member given as null reads as if it had been left out.
  EXPECT_FALSE(params.default_step_options);
  EXPECT_EQ(params.logging->level, "debug");
  EXPECT_EQ(params.browser.capability_mode, CapabilityMode::NavigationOnly);
  EXPECT_EQ(params.browser.headless, false);
  EXPECT_EQ(params.browser.use_proxy, true);
  EXPECT_EQ(params.browser.viewport, (SessionViewport{.width = 3, .height = 4}));
  EXPECT_EQ(params.browser.context_options->id, "o");

  // The seven elements follow the order in which the error for an unknown field lists the members,
  // so the browser comes last. Its empty object gives no capability mode, which makes it Agent.
  const auto by_position = parse_session_start_params(parsed(R"(["s", null, null, null, null, null, {}])")).value();
  EXPECT_EQ(by_position.browser.capability_mode, CapabilityMode::Agent);
}

TEST(Params, OptionPatchesAreReadInTheirOwnOrder) {
  // The order is model, escalationModel, maxIterations, timeout, screenshotEnabled, resultSchema,
  // enableRetrieval, maxCost, mockLLM. The sixth element, false, is therefore the schema and is
  // kept as a JSON value, and the whole number 2 is taken as the cost 2.0.
  const AgentOptionsPatch run =
      *parse_agent_run_params(parsed(R"(["s", "g", ["m", "e", 3, 4, true, false, false, 2, {}]])")).value().options;
  EXPECT_EQ(run.escalation_model, "e");
  EXPECT_EQ(run.max_iterations, 3u);
  EXPECT_EQ(run.timeout_ms, 4u);
  EXPECT_EQ(run.screenshot_enabled, true);
  EXPECT_EQ(run.result_schema, json::Value(false));
  EXPECT_EQ(run.max_cost, 2.0);
  EXPECT_TRUE(run.mock_llm->is_object());

  // Here the third element is the timeout, where a run has maxIterations, and maxActions comes
  // fifth. Mixing up the two orders would still parse, since both places hold numbers, so the
  // values have to differ.
  const StepOptionsPatch step =
      *parse_agent_step_params(parsed(R"(["s", "i", [null, null, 3, false, 4, true, null, false, null]])"))
           .value()
           .options;
  EXPECT_EQ(step.timeout_ms, 3u);
  EXPECT_EQ(step.max_actions, 4u);
  EXPECT_EQ(step.allow_navigation, true);
  EXPECT_EQ(step.enable_retrieval, false);
}

TEST(Params, FailuresAreWordedForTheSdk) {
  // The cases also fix which error wins. An unknown field is reported before the missing
  // sdkSessionId, and 4294967296 is 2^32, one more than a u32 holds. The length in a message need
  // not be the array's size: an empty browser array is refused with length 1. When only one name
  // is allowed, the words "one of" are dropped.
  const std::pair<std::string, std::string_view> cases[] = {
      {failure(parse_session_preflight_params, "null"), "invalid type: null, expected struct SessionPreflightParams"},
      {failure(parse_session_start_params, "{}"), "missing field `sdkSessionId`"},
      {failure(parse_session_start_params, R"({"sdkSessionId": true, "apiKey": 5})"),
       "invalid type: integer `5`, expected a string"},
      {failure(parse_session_start_params, R"({"trace": 1})"),
       "unknown field `trace`, expected one of `sdkSessionId`, `apiKey`, `llmTimeoutMs`, `defaultAgentOptions`, "
       "`defaultStepOptions`, `logging`, `browser`"},
      {failure(parse_session_start_params, R"({"browser": []})"),
       "invalid length 1, expected struct SessionStartBrowserParams with 7 elements"},
      {failure(parse_session_start_params, R"({"browser": {"capabilityMode": null}})"),
       "invalid type: null, expected string or map"},
      {failure(parse_session_start_params, R"({"browser": {"viewport": {"width": 4294967296}}})"),
       "invalid value: integer `4294967296`, expected u32"},
      {failure(parse_session_attach_params, R"({"page": null})"), "expected a bridge reference"},
      {failure(parse_session_attach_params, R"({"page": {"$galvertineBridge": "x"}})"), "unknown bridge wire tag: x"},
      {failure(parse_session_close_params, R"({"force": true})"), "unknown field `force`, expected `sessionId`"},
      {failure(parse_agent_run_params, R"({"options": {"maxActions": 5}})"),
       "unknown field `maxActions`, expected one of `model`, `escalationModel`, `maxIterations`, `timeout`, "
       "`screenshotEnabled`, `resultSchema`, `enableRetrieval`, `maxCost`, `mockLLM`"},
      {failure(parse_agent_step_params, R"({"options": {"maxIterations": 5}})"),
       "unknown field `maxIterations`, expected one of `model`, `escalationModel`, `timeout`, `screenshotEnabled`, "
       "`maxActions`, `allowNavigation`, `resultSchema`, `enableRetrieval`, `maxCost`"},
      {failure(parse_agent_check_params, R"({"schema": {}})"),
       "unknown field `schema`, expected one of `sessionId`, `prompt`, `model`"},
      {failure(parse_agent_extract_params, R"(["s", "p"])"),
       "invalid length 2, expected struct AgentExtractParams with 4 elements"},
      {failure(parse_agent_retrieve_params, R"({"options": {"x": 1}})"), "unknown field `x`, expected `model`"},
      {failure(read_default_agent_options, "42"),
       "invalid defaultAgentOptions: invalid type: integer `42`, expected struct AgentOptionsPatch"},
      {failure(read_default_step_options, R"({"maxActions": 1.5})"),
       "invalid defaultStepOptions: invalid type: floating point `1.5`, expected u32"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(Results, LeaveOutWhatIsEmptyButKeepANullValue) {
  AgentRunResult run{.ok = true, .reason = "r", .iterations = 2, .trace_id = "t"};
  // No value and no retrieval were set, so neither is written, while a cost of zero is. The
  // members come out sorted by name.
  EXPECT_EQ(json::to_string(serialize_run_result(run)),
            R"({"costUsd":0.0,"iterations":2,"ok":true,"reason":"r","traceId":"t"})");

  // This sets the value to a JSON null, which differs from having none: it is written as
  // "value":null.
  run.value.emplace(nullptr);
  run.retrieval = {RetrievalStatus::Unavailable, "m", false, {"p"}};
  EXPECT_EQ(json::to_string(serialize_run_result(run)),
            R"({"costUsd":0.0,"iterations":2,"ok":true,"reason":"r","retrieval":{"message":"m","retryable":false,)"
            R"("status":"unavailable","truncatedSourcePages":["p"]},"traceId":"t","value":null})");

  // An empty summary still writes its message, but leaves out retryable and the list of pages.
  // Above, retryable was set to false and was written.
  EXPECT_EQ(json::to_string(serialize_retrieval_summary({})), R"({"message":"","status":"success"})");
  // JSON has no form for NaN, so the cost becomes null and the text stays valid.
  EXPECT_EQ(json::to_string(serialize_step_result({.cost_usd = NAN})), R"({"costUsd":null,"ok":false,"reason":""})");
}

}  // namespace
}  // namespace galvertine::protocol
