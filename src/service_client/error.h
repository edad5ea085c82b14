// The failure of every call to the hosted decision service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/value.h"

namespace galvertine::service_client {

struct HostedClientError {
  enum class Kind {
    InvalidConfiguration,
    InvalidRequest,
    ClientBuild,
    Network,
    KeyService,
    KeyResponseInvalid,
    PayloadEncryption,
    DecisionService,
    ResponseProtocol,
    ResponseDecryption,
    NotEnvelope,
    SequenceExhausted,
  };

  Kind kind = Kind::Network;
  // The cause, without the words that `text` puts before it.
  std::string message;
  // For `KeyService` and `DecisionService`: the HTTP status, and the answer's body when it was JSON.
  std::uint16_t status = 0;
  std::optional<json::Value> body;

  std::string text() const;

  // Whether the decision service refused the request for its content.
  bool is_policy_violation() const;
};

template <class T>
using HostedResult = Result<T, HostedClientError>;

HostedClientError hosted_error(HostedClientError::Kind kind, std::string message);
HostedClientError network_error(std::string_view operation, std::string_view cause);

// Makes the text of a failed step an error of the given kind.
template <class T>
HostedResult<T> failing_as(HostedClientError::Kind kind, Result<T, std::string> result) {
  return map_error(std::move(result), [kind](std::string message) { return hosted_error(kind, std::move(message)); });
}

}  // namespace galvertine::service_client
