#include "runtime/methods/retrieval.h"

#include <fmt/format.h>

#include "base/text.h"
#include "retrieval/retrieve_operation.h"
#include "runtime/methods/operation_errors.h"

namespace galvertine::runtime {
namespace {

using protocol::RetrievalStatus;
using retrieval::RetrieveOutcome;

RuntimeTask<RetrieveOutcome> run_retrieval(const MethodCall& call, std::string_view capability,
                                           protocol::AgentExtractParams params) {
  CO_TRY(require_text("prompt", params.prompt));
  const SessionTurn turn = CO_TRY(co_await take_agent_turn(call, params.session_id, capability));
  const Session& session = *turn.session;
  const auto defaults = CO_TRY(default_agent_options(session));
  if (!params.model && defaults) params.model = defaults->model;

  auto outcome = co_await retrieval::run_retrieve_operation({.prompt = std::move(params.prompt),
                                                             .schema = std::move(params.schema),
                                                             .model = std::move(params.model),
                                                             .peer = call.peer(),
                                                             .page = session.page,
                                                             .api_key = *session.config.api_key,
                                                             .hosted_request_timeout = session.config.llm_timeout,
                                                             .cancellation = call.cancellation});
  co_return map_error(std::move(outcome), classify_retrieval_error);
}

json::Value page_check_schema() {
  const auto property = [](const char* type, const char* description) {
    return json::Object{{"type", type}, {"description", description}};
  };
  return json::Object{
      {"type", "object"},
      {"description", "Whether the current page satisfies the requested check."},
      {"properties", json::Object{{"ok", property("boolean", "Whether the requested check is satisfied.")},
                                  {"reason", property("string", "A concise reason grounded in the current page.")}}},
      {"required", json::Array{"ok", "reason"}},
      {"additionalProperties", false}};
}

struct PromptVerdict {
  bool ok = false;
  std::string reason;
};

Result<PromptVerdict, std::string> read_check_verdict(const retrieval::RetrievalResult& result) {
  if (result.summary.status != RetrievalStatus::Success) {
    return fail(fmt::format("check finalization returned retrieval status {}: {}", display_name(result.summary.status),
                            result.summary.message));
  }
  const json::View data = result.value;
  const auto ok = data["ok"].boolean();
  if (!ok) return fail("check finalization is missing boolean field ok");
  const std::string_view reason = data["reason"].string_or("");
  if (base::is_blank(reason)) return fail("check finalization is missing non-empty string field reason");
  return PromptVerdict{*ok, std::string(reason)};
}

json::Object prompt_result(PromptVerdict verdict, RetrieveOutcome outcome) {
  protocol::AgentPromptResult result{.ok = verdict.ok,
                                     .reason = std::move(verdict.reason),
                                     .cost_usd = outcome.cost_usd,
                                     .trace_id = std::move(outcome.trace_id)};
  result.value.emplace(std::move(outcome.result.value));
  return protocol::serialize_step_result(result);
}

}  // namespace

MethodTask agent_retrieve(const MethodCall& call) {
  const auto params = CO_TRY(call.read_params(protocol::parse_agent_retrieve_params));
  const auto model = params.options ? params.options->model : std::nullopt;
  RetrieveOutcome outcome =
      CO_TRY(co_await run_retrieval(call, "retrieve", {params.session_id, params.prompt, params.schema, model}));
  CO_TRY(call.checkpoint());

  json::Object reply = protocol::serialize_retrieval_summary(outcome.result.summary);
  reply["data"] = std::move(outcome.result.value);
  reply["costUsd"] = outcome.cost_usd;
  reply["tokens"] = protocol::serialize_token_counts(outcome.tokens);
  reply["finalUrl"] = outcome.final_url;
  reply["traceId"] = outcome.trace_id;
  co_return reply;
}

MethodTask agent_extract(const MethodCall& call) {
  const auto params = CO_TRY(call.read_params(protocol::parse_agent_extract_params));
  RetrieveOutcome outcome = CO_TRY(co_await run_retrieval(call, "extract", params));
  CO_TRY(call.checkpoint());
  const protocol::RetrievalSummary& summary = outcome.result.summary;
  PromptVerdict verdict{.ok = summary.status == RetrievalStatus::Success, .reason = summary.message};
  co_return prompt_result(std::move(verdict), std::move(outcome));
}

MethodTask agent_check(const MethodCall& call) {
  const auto params = CO_TRY(call.read_params(protocol::parse_agent_check_params));
  RetrieveOutcome outcome = CO_TRY(
      co_await run_retrieval(call, "check", {params.session_id, params.prompt, page_check_schema(), params.model}));
  auto verdict = service_client::failing_as(service_client::HostedClientError::Kind::ResponseProtocol,
                                            read_check_verdict(outcome.result));
  if (!verdict) co_return fail(classify_retrieval_error(verdict.error()));
  CO_TRY(call.checkpoint());
  co_return prompt_result(*std::move(verdict), std::move(outcome));
}

}  // namespace galvertine::runtime
