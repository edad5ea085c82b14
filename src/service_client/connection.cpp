/*
 * Builds requests for the service's endpoints, sends them through the transport it owns, and
 * shapes what comes back. A response becomes a `ServiceAnswer` whatever its status; a caller that
 * rejects the status passes that answer to `service_error`.
 */
#include "service_client/connection.h"

#include <utility>

#include <fmt/format.h>

#include "service_client/answers/error_body.h"
#include "service_client/http/curl_transport.h"
#include "service_client/identity/identity.h"

namespace galvertine::service_client {
namespace {

using Kind = HostedClientError::Kind;

std::string_view path_of(Endpoint endpoint) {
  switch (endpoint) {
    case Endpoint::Health: return "/health";
    case Endpoint::Usage: return "/v2/usage";
    case Endpoint::PayloadEncryptionKey: return "/v2/payload-encryption-key";
    case Endpoint::Decide: return "/v2/agent/decide";
  }
  std::unreachable();
}

}  // namespace

HostedResult<ServiceConnection> ServiceConnection::create(base::Duration request_timeout,
                                                          std::unique_ptr<HttpTransport> transport) {
  // Without this check, a limit of zero would reach libcurl as one millisecond, the least that the
  // curl transport sets.
  if (request_timeout <= base::Duration::zero()) {
    return fail(hosted_error(Kind::InvalidConfiguration, "request timeout must be greater than zero"));
  }
  if (!transport) transport = TRY(failing_as(Kind::ClientBuild, make_curl_transport(service_identity().trust_roots)));
  return ServiceConnection(request_timeout, std::move(transport));
}

HttpRequest ServiceConnection::new_request(Endpoint endpoint, const std::optional<base::SecretString>& api_key) const {
  // No body is set, so this is a GET until the caller adds one, as the decision call does.
  HttpRequest request{.url = fmt::format("{}{}", service_identity().origin, path_of(endpoint)),
                      .timeout = request_timeout_};
  if (api_key) request.headers.emplace_back("Authorization", "Bearer " + api_key->expose());
  return request;
}

Task<HostedResult<ServiceAnswer>> get_service_json(const ServiceConnection& connection, Endpoint endpoint,
                                                   std::string_view operation,
                                                   std::optional<base::SecretString> api_key) {
  // `connection` and the text behind `operation` must live until the task ends, as both are held
  // by reference and `operation` is read after the wait.
  HttpResult response = co_await connection.send(connection.new_request(endpoint, api_key));
  if (!response) co_return fail(network_error(operation, response.error().message));
  co_return plain_answer(*std::move(response));
}

ServiceAnswer plain_answer(HttpResponse response) {
  // Only the headers are moved out, so the body is still whole when it is parsed.
  return {response.status, std::move(response.headers), parse_json_body(response.body)};
}

HostedClientError transport_error(std::string_view operation, const HttpFailure& failure) {
  // With "v2 decision", a failure while reading gives "v2 decision response network error: ...";
  // one while sending leaves out "response".
  const std::string_view suffix = failure.stage == HttpFailure::Stage::ReadingBody ? " response" : "";
  return network_error(fmt::format("{}{}", operation, suffix), failure.message);
}

HostedClientError service_error(Kind kind, ServiceAnswer answer) {
  const auto named = error_message_from_body(view_of(answer.body));
  // The message is copied before the body is moved into the error, since `named` may point into
  // that body. With status 503 and no message in the body, it reads "service returned 503".
  std::string message = named ? std::string(*named) : fmt::format("service returned {}", answer.status);
  return {kind, std::move(message), answer.status, std::move(answer.body)};
}

}  // namespace galvertine::service_client
