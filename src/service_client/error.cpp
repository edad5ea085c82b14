/*
 * Builds the client's errors and words them for display. The message is stored bare and `text`
 * adds the prefix for its kind, so callers should not put that prefix into the message themselves.
 */
#include "service_client/error.h"

#include <utility>

#include <fmt/format.h>

#include "service_client/answers/error_body.h"

namespace galvertine::service_client {

std::string HostedClientError::text() const {
  switch (kind) {
    case Kind::InvalidConfiguration: return "invalid hosted service client configuration: " + message;
    case Kind::InvalidRequest: return "invalid v2 decision request: " + message;
    case Kind::ClientBuild: return "failed to construct hosted HTTP client: " + message;
    // `network_error` has already named the operation, so a prefix here would say it twice.
    case Kind::Network: return message;
    case Kind::KeyService: return fmt::format("payload encryption key service error ({}): {}", status, message);
    case Kind::KeyResponseInvalid: return "payload encryption key response is invalid: " + message;
    case Kind::PayloadEncryption: return "v2 payload encryption failed: " + message;
    case Kind::DecisionService: return fmt::format("v2 decision service error ({}): {}", status, message);
    case Kind::ResponseProtocol: return "v2 decision response protocol error: " + message;
    case Kind::ResponseDecryption: return "v2 decision response decryption failed: " + message;
    case Kind::NotEnvelope: return "v2 decision response is not a valid encrypted envelope: " + message;
    case Kind::SequenceExhausted: return "v2 decision client sequence exhausted";
  }
  std::unreachable();
}

bool HostedClientError::is_policy_violation() const {
  // The kind is tested too, so the same body from the key service does not count. An answer that
  // was not JSON has no body and gives false.
  return kind == Kind::DecisionService && body && is_content_policy_violation(*body);
}

HostedClientError hosted_error(HostedClientError::Kind kind, std::string message) {
  // Status stays 0 and the body empty; `service_error` is what fills them.
  return {.kind = kind, .message = std::move(message)};
}

HostedClientError network_error(std::string_view operation, std::string_view cause) {
  return hosted_error(HostedClientError::Kind::Network, fmt::format("{} network error: {}", operation, cause));
}

}  // namespace galvertine::service_client
