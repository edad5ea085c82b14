#include "runtime/methods/preflight.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "protocol/sdk/session_params.h"
#include "service_client/answers/error_body.h"
#include "service_client/connection.h"

namespace galvertine::runtime {
namespace {

using service_client::Endpoint;
using service_client::HostedResult;
using service_client::is_success_status;
using service_client::ServiceAnswer;
using service_client::ServiceConnection;

constexpr std::chrono::seconds kDefaultRequestTimeout{5};
constexpr protocol::SessionViewport kCheckViewport{.width = 1280, .height = 720};

enum class Outcome { Passed, Failed, Skipped };

struct PreflightCheck {
  std::string_view name;
  Outcome outcome;
  std::string message;
  std::optional<json::Value> details = std::nullopt;

  bool is_ok() const { return outcome != Outcome::Failed; }
};

json::Object to_json(const PreflightCheck& check) {
  json::Object object{{"name", check.name}, {"ok", check.is_ok()}, {"message", check.message}};
  if (check.outcome == Outcome::Skipped) object["skipped"] = true;
  json::set_if_present(object, "details", check.details);
  return object;
}

PreflightCheck service_check(const HostedResult<ServiceAnswer>& answer) {
  constexpr std::string_view kName = "service";
  if (!answer) {
    return {kName, Outcome::Failed, "Hosted Galvertine API is not reachable.", json::Value(answer.error().text())};
  }
  if (!is_success_status(answer->status)) {
    return {kName, Outcome::Failed, fmt::format("Service health returned HTTP {}", answer->status)};
  }
  return {kName, Outcome::Passed, "Hosted Galvertine API is reachable.", answer->body};
}

PreflightCheck usage_check(const HostedResult<ServiceAnswer>& answer) {
  constexpr std::string_view kName = "usage";
  if (!answer) return {kName, Outcome::Failed, "Usage check failed.", json::Value(answer.error().text())};
  if (!is_success_status(answer->status)) {
    return {kName, Outcome::Failed, fmt::format("Usage check returned HTTP {}", answer->status), answer->body};
  }
  const auto balance = service_client::view_of(answer->body)["balanceUsd"].number();
  if (!balance) return {kName, Outcome::Passed, "Usage endpoint returned successfully.", answer->body};
  return {kName, *balance > 0 ? Outcome::Passed : Outcome::Failed, fmt::format("Account balance is ${:.4f}", *balance),
          answer->body};
}

// A connection that could not be set up fails each request that would have used it.
Task<HostedResult<ServiceAnswer>> get(const HostedResult<ServiceConnection>& connection, Endpoint endpoint,
                                      std::string_view operation, std::optional<base::SecretString> api_key) {
  if (!connection) co_return fail(connection.error());
  co_return co_await get_service_json(*connection, endpoint, operation, std::move(api_key));
}

Task<PreflightCheck> browser_check(const MethodCall& call) {
  auto browser =
      co_await call.state.browsers.provision_managed_browser({.viewport = kCheckViewport}, call.cancellation);
  if (!browser) {
    co_return {"browser", Outcome::Failed, "Managed Chrome launch failed.",
               json::Value(managed_browser::error_text(browser.error()))};
  }
  co_await call.state.browsers.release_session_browser(*std::move(browser));
  co_return {"browser", Outcome::Passed, "Managed Chrome launched successfully."};
}

}  // namespace

MethodTask session_preflight(const MethodCall& call) {
  const auto params = CO_TRY(call.read_params(protocol::parse_session_preflight_params));
  const bool has_api_key = params.api_key && !params.api_key->empty();
  const auto connection =
      ServiceConnection::create(params.timeout_ms ? base::from_millis(*params.timeout_ms) : kDefaultRequestTimeout);
  std::vector<PreflightCheck> checks;

  CO_TRY(call.checkpoint());
  checks.push_back(
      service_check(co_await get(connection, Endpoint::Health, "hosted service health check", std::nullopt)));

  CO_TRY(call.checkpoint());
  if (has_api_key) {
    checks.push_back({"apiKey", Outcome::Passed, "API key is configured."});
    checks.push_back(
        usage_check(co_await get(connection, Endpoint::Usage, "hosted service usage check", params.api_key)));
  } else {
    checks.push_back({"apiKey", Outcome::Failed,
                      "Missing API key. Set apiKey, GALVERTINE_API_KEY, GALVERTINE_AUTH_TOKEN, or AGENT_API_KEY."});
    checks.push_back({"usage", Outcome::Skipped, "Skipped usage check because API key is missing."});
  }

  CO_TRY(call.checkpoint());
  if (params.check_browser.value_or(true)) {
    checks.push_back(co_await browser_check(call));
  } else {
    checks.push_back({"browser", Outcome::Skipped, "Browser check skipped."});
  }

  CO_TRY(call.checkpoint());
  co_return json::Object{{"ok", std::ranges::all_of(checks, &PreflightCheck::is_ok)},
                         {"hasApiKey", has_api_key},
                         {"checks", json::array_of(checks, to_json)}};
}

}  // namespace galvertine::runtime
