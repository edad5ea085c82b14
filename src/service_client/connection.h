// The way to the hosted service's endpoints: its origin, a time limit for each request, and one connection pool.
// The preflight uses it directly, and `HostedDecisionClient` builds on it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret_string.h"
#include "service_client/error.h"
#include "service_client/http/transport.h"

namespace galvertine::service_client {

enum class Endpoint { Health, Usage, PayloadEncryptionKey, Decide };

struct ServiceAnswer {
  std::uint16_t status = 0;
  HttpHeaders headers;
  // Empty when the answer had no body, or one that is not JSON.
  std::optional<json::Value> body;
};

class ServiceConnection {
 public:
  // Speaks HTTPS to the compiled-in service, unless a test gives a transport. Nothing is sent yet.
  static HostedResult<ServiceConnection> create(base::Duration request_timeout,
                                                std::unique_ptr<HttpTransport> transport = nullptr);

  // A GET, with the key as bearer credential when there is one.
  HttpRequest new_request(Endpoint endpoint, const std::optional<base::SecretString>& api_key) const;

  Task<HttpResult> send(HttpRequest request) const { return transport_->send(std::move(request)); }

 private:
  ServiceConnection(base::Duration request_timeout, std::unique_ptr<HttpTransport> transport)
      : request_timeout_(request_timeout), transport_(std::move(transport)) {}

  base::Duration request_timeout_;
  std::unique_ptr<HttpTransport> transport_;
};

// Does not judge the status. `operation` names the request in a network error.
Task<HostedResult<ServiceAnswer>> get_service_json(const ServiceConnection& connection, Endpoint endpoint,
                                                   std::string_view operation,
                                                   std::optional<base::SecretString> api_key);

// The answer with its body read as plain JSON.
ServiceAnswer plain_answer(HttpResponse response);

// A network error of `operation`, or of "<operation> response" when the answer had begun.
HostedClientError transport_error(std::string_view operation, const HttpFailure& failure);

// An error of a kind that carries the answer's status and body.
HostedClientError service_error(HostedClientError::Kind kind, ServiceAnswer answer);

}  // namespace galvertine::service_client
