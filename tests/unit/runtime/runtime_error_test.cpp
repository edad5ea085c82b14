/*
 * Checks how failures inside the runtime become error replies with a code, a message and optional
 * data. Hosted service failures are sorted by kind and HTTP status, and operation failures by
 * their cause. A `RuntimeError` holds two texts: `text()` keeps the full detail, while `reply()`
 * holds what the client receives. `describe` flattens a reply to one line so that all its parts
 * are compared at once.
 */
#include "runtime/runtime_error.h"

#include <cmath>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "json/writer.h"
#include "runtime/methods/operation_errors.h"
#include "runtime/methods/operation_replies.h"

namespace galvertine::runtime {
namespace {

using service_client::HostedClientError;
using Kind = HostedClientError::Kind;

// Data that is JSON null prints as `null` and absent data as `(no data)`, so the two cannot be
// confused in an expectation.
std::string describe(const protocol::RpcErrorBody& reply) {
  return fmt::format("{}: {} {}", reply.code, reply.message, reply.data ? json::to_string(*reply.data) : "(no data)");
}

TEST(RuntimeError, AHostedFailureIsAnsweredByItsKindAndStatus) {
  const struct {
    Kind kind;
    std::vector<std::uint16_t> statuses;
    std::string_view code;
    bool retryable;
  } cases[] = {
      {Kind::DecisionService, {400, 422}, "INVALID_REQUEST", false},
      {Kind::KeyService, {401, 403}, "AUTHENTICATION_FAILED", false},
      {Kind::DecisionService, {402}, "USAGE_LIMIT", false},
      {Kind::DecisionService, {408, 429, 500, 599}, "SERVICE_UNAVAILABLE", true},
      {Kind::KeyService, {404, 499, 600}, "OPERATION_FAILED", false},
      {Kind::Network, {0}, "SERVICE_UNAVAILABLE", true},
      {Kind::InvalidRequest, {0}, "INVALID_REQUEST", false},
      {Kind::InvalidConfiguration, {0}, "OPERATION_FAILED", false},
      {Kind::ResponseDecryption, {0}, "OPERATION_FAILED", true},
  };
  for (const auto& [kind, statuses, code, retryable] : cases) {
    for (const std::uint16_t status : statuses) {
      const protocol::RpcErrorBody reply = hosted_failure_reply({.kind = kind, .status = status});
      EXPECT_EQ(reply.code, code) << status;
      EXPECT_EQ(reply.data->at("retryable"), retryable) << status;
    }
  }
}

TEST(RuntimeError, TheServicesWordsReachTheLogAndNotTheReply) {
  // The same failure is seen from both sides: the service's message and status 503 appear in
  // `text()`, while the reply has a fixed sentence and only the retry flag as data.
  const HostedClientError cause{.kind = Kind::DecisionService, .message = "internal detail", .status = 503};
  const RuntimeError hosted = RuntimeError::agent(cause.text(), hosted_failure_reply(cause));
  EXPECT_EQ(hosted.text(), "native agent operation failed: v2 decision service error (503): internal detail");
  EXPECT_EQ(describe(*hosted.reply()),
            R"(SERVICE_UNAVAILABLE: The retrieval service is temporarily unavailable. {"retryable":true})");

  // The null passed here is kept as data, so the reply carries `null` instead of leaving the data
  // out.
  const RuntimeError blocked = RuntimeError::policy_violation("internal detail", nullptr);
  EXPECT_EQ(blocked.text(), "internal detail");
  EXPECT_EQ(describe(*blocked.reply()), "ResponsibleAIPolicyViolation: The request was blocked. null");
}

TEST(RuntimeError, AFailedFinalizationIsAnsweredByItsCause) {
  using page_bridge::RetrievalCaptureError;
  const std::vector<std::string> locations = {"$.a", "$.b"};
  // The kind of cause decides the reply. A detailed refusal becomes a policy violation with its
  // body as data, and its "why" is left out. Unsupported schema locations appear both in the
  // message and, as an array, in the data. A bridge failure gets the general agent code and no
  // data.
  const std::pair<RetrievalCaptureError, std::string_view> cases[] = {
      {RetrievalCaptureError::detailed("why", "body"),
       R"(ResponsibleAIPolicyViolation: The request was blocked. "body")"},
      {RetrievalCaptureError::unsupported_schema(locations),
       "SCHEMA_UNSUPPORTED: native agent operation failed: native retrieval finalization failed: "
       R"(unsupported JSON-Schema keywords at: $.a, $.b ["$.a","$.b"])"},
      {RetrievalCaptureError::bridge_failed("why"),
       "AGENT_ERROR: native agent operation failed: native retrieval finalization failed: "
       "browser capture failed: why (no data)"},
  };
  for (const auto& [cause, reply] : cases) {
    EXPECT_EQ(describe(*classify_operation_error(agent::RetrievalFinalization{cause}).reply()), reply);
  }
}

TEST(RuntimeError, OperationFailuresCarryTheirData) {
  EXPECT_EQ(describe(*RuntimeError::agent("cause").reply()),
            "AGENT_ERROR: native agent operation failed: cause (no data)");
  // JSON has no NaN, so that cost is written as null. The token counts 1, 2 and 3 are input,
  // output and cached, though the writer puts `cached` first.
  EXPECT_EQ(describe(incomplete_retrieval_reply(
                {.retryable = false, .trace_id = "t", .cost_usd = NAN, .tokens = {{1, 2, 3}}})),
            R"(OPERATION_FAILED: The retrieval request could not be completed. {"costUsd":null,"retryable":false,)"
            R"("tokens":{"cached":3,"input":1,"output":2},"traceId":"t"})");
}

}  // namespace
}  // namespace galvertine::runtime
