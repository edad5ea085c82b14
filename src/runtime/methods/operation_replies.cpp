/*
 * Chooses the code, the fixed wording and the retry hint that describe a failed service call or an
 * unfinished retrieval. For a service call the error's kind decides, and its HTTP status too where
 * a service answered with one. An unfinished retrieval gets the general wording and brings its own
 * retry hint, trace and cost.
 */
#include "runtime/methods/operation_replies.h"

#include <cstdint>
#include <utility>

namespace galvertine::runtime {
namespace {

using service_client::HostedClientError;

struct Wording {
  const char* code;
  const char* message;
};

constexpr Wording kInvalidRequest{"INVALID_REQUEST", "The retrieval request is invalid."};
constexpr Wording kAuthenticationFailed{"AUTHENTICATION_FAILED", "Authentication or account access was denied."};
constexpr Wording kUsageLimit{"USAGE_LIMIT", "The account usage limit was reached."};
constexpr Wording kUnavailable{"SERVICE_UNAVAILABLE", "The retrieval service is temporarily unavailable."};
constexpr Wording kOperationFailed{"OPERATION_FAILED", "The retrieval request could not be completed."};

struct Verdict {
  Wording wording;
  bool retryable = false;
};

// 503 / 100 is 5, so it counts as unavailable and worth a retry. 429 / 100 is 4, which is why 408
// and 429 are named one by one. A 404 matches nothing and ends as a failed operation without a
// retry.
Verdict verdict_for_status(std::uint16_t status) {
  if (status == 400 || status == 422) return {kInvalidRequest};
  if (status == 401 || status == 403) return {kAuthenticationFailed};
  if (status == 402) return {kUsageLimit};
  if (status == 408 || status == 429 || status / 100 == 5) return {.wording = kUnavailable, .retryable = true};
  return {kOperationFailed};
}

Verdict verdict_for(const HostedClientError& cause) {
  using enum HostedClientError::Kind;
  // Without a default label, the compiler can warn about a kind that has no case. Such a kind
  // would run into std::unreachable(), which is undefined behaviour.
  switch (cause.kind) {
    case InvalidConfiguration: return {kOperationFailed};
    case InvalidRequest: return {kInvalidRequest};
    case ClientBuild:
    case Network: return {.wording = kUnavailable, .retryable = true};
    case KeyService:
    case DecisionService: return verdict_for_status(cause.status);
    // These share their wording with InvalidConfiguration but are marked as retryable, so only the
    // flag tells the SDK the difference.
    case KeyResponseInvalid:
    case PayloadEncryption:
    case ResponseProtocol:
    case ResponseDecryption:
    case NotEnvelope:
    case SequenceExhausted: return {.wording = kOperationFailed, .retryable = true};
  }
  std::unreachable();
}

}  // namespace

protocol::RpcErrorBody hosted_failure_reply(const HostedClientError& cause) {
  const auto [wording, retryable] = verdict_for(cause);
  return {wording.code, wording.message, json::Object{{"retryable", retryable}}};
}

protocol::RpcErrorBody incomplete_retrieval_reply(const retrieval::RetrievalIncomplete& incomplete) {
  json::Object data{
      {"retryable", incomplete.retryable}, {"traceId", incomplete.trace_id}, {"costUsd", incomplete.cost_usd}};
  // Unknown token counts are left out, not reported as zero.
  if (incomplete.tokens) data["tokens"] = protocol::serialize_token_counts(*incomplete.tokens);
  return {kOperationFailed.code, kOperationFailed.message, std::move(data)};
}

}  // namespace galvertine::runtime
