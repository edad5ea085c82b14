#include "protocol/sdk/results.h"

namespace galvertine::protocol {

std::string_view status_word(RetrievalStatus status) {
  return status == RetrievalStatus::Success ? "success" : "unavailable";
}

std::string_view display_name(RetrievalStatus status) {
  return status == RetrievalStatus::Success ? "Success" : "Unavailable";
}

json::Object serialize_session_ref(const SessionStartResult& result) {
  return {{"sessionId", result.session_id}, {"page", encode_bridge_reference(result.page)}};
}

json::Object serialize_run_result(const AgentRunResult& result) {
  json::Object object{{"ok", result.ok},
                      {"reason", result.reason},
                      {"costUsd", result.cost_usd},
                      {"iterations", result.iterations},
                      {"traceId", result.trace_id}};
  json::set_if_present(object, "value", result.value);
  if (result.retrieval) object["retrieval"] = serialize_retrieval_summary(*result.retrieval);
  return object;
}

json::Object serialize_step_result(const AgentPromptResult& result) {
  json::Object object{{"ok", result.ok}, {"reason", result.reason}, {"costUsd", result.cost_usd}};
  json::set_if_present(object, "iterations", result.iterations);
  json::set_if_present(object, "traceId", result.trace_id);
  json::set_if_present(object, "value", result.value);
  return object;
}

json::Object serialize_retrieval_summary(const RetrievalSummary& summary) {
  json::Object object{{"status", status_word(summary.status)}, {"message", summary.message}};
  json::set_if_present(object, "retryable", summary.retryable);
  if (!summary.truncated_source_pages.empty()) {
    object["truncatedSourcePages"] = json::array_of(summary.truncated_source_pages);
  }
  return object;
}

json::Object serialize_token_counts(const TokenCounts& tokens) {
  return {{"input", tokens.input}, {"output", tokens.output}, {"cached", tokens.cached}};
}

}  // namespace galvertine::protocol
