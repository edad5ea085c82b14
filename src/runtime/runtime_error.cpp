/*
 * Builds the failures of SDK methods, each a text for the log with an optional reply for the SDK.
 * Factories that go through answered_with_text put the same words in both, while those that are
 * handed a reply, or build their own, let the two differ. The codes kept as constants are matched
 * again in is_request_fault, which explain_session_failure consults before it blames a lost
 * browser.
 */
#include "runtime/runtime_error.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "async/cancellation.h"
#include "base/overloaded.h"

namespace galvertine::runtime {
namespace {

constexpr std::string_view kBadRequest = "BAD_REQUEST";
constexpr std::string_view kSessionNotFound = "SESSION_NOT_FOUND";
constexpr std::string_view kMethodNotFound = "METHOD_NOT_FOUND";
constexpr std::string_view kApiKeyRequired = "API_KEY_REQUIRED";
constexpr std::string_view kCapabilityUnavailable = "CAPABILITY_UNAVAILABLE";
// A code missing from this list counts as a failure of the work, so explain_session_failure may
// replace its reply: BROWSER_ERROR can turn into the lost-browser failure, BAD_REQUEST cannot.
constexpr std::array kRequestFaults{kBadRequest, kSessionNotFound, kMethodNotFound, kApiKeyRequired,
                                    kCapabilityUnavailable};

}  // namespace

RuntimeError RuntimeError::answered_with_text(std::string code, std::string text) {
  // The reply has to copy the text before the next line moves it away, or the SDK would be sent a
  // moved-from message.
  protocol::RpcErrorBody reply{.code = std::move(code), .message = text};
  return {std::move(text), std::move(reply)};
}

bool RuntimeError::is_request_fault() const {
  // A cancelled request has no reply, and so is not a request fault either.
  return reply_ && std::ranges::find(kRequestFaults, reply_->code) != kRequestFaults.end();
}

RuntimeError RuntimeError::invalid_params(std::string_view detail) {
  return answered_with_text(std::string(kBadRequest), fmt::format("invalid request parameters: {}", detail));
}

RuntimeError RuntimeError::unknown_session(std::string_view session_id) {
  return answered_with_text(std::string(kSessionNotFound), fmt::format("unknown Galvertine session: {}", session_id));
}

RuntimeError RuntimeError::unknown_method(std::string_view method) {
  return answered_with_text(std::string(kMethodNotFound), fmt::format("unknown method: {}", method));
}

RuntimeError::RuntimeError(const protocol::RpcError& bridge_failure)
    : RuntimeError(answered_with_text("BRIDGE_ERROR", "browser bridge failed: " + bridge_failure.text())) {}

RuntimeError RuntimeError::browser_policy(std::string_view detail) {
  return answered_with_text("BROWSER_ERROR", fmt::format("managed browser policy failed: {}", detail));
}

RuntimeError RuntimeError::api_key_required() {
  return answered_with_text(std::string(kApiKeyRequired), "Galvertine API key is required for agent operations");
}

RuntimeError RuntimeError::capability_unavailable(std::string_view capability) {
  return answered_with_text(std::string(kCapabilityUnavailable),
                            fmt::format("{} is unavailable in a navigationOnly session", capability));
}

RuntimeError RuntimeError::agent(std::string_view cause) {
  return answered_with_text("AGENT_ERROR", fmt::format("native agent operation failed: {}", cause));
}

RuntimeError RuntimeError::agent_schema_unsupported(std::string_view cause, json::Array keyword_paths) {
  // The one-argument agent serves here just to word the message, so the log and the SDK read the
  // same prefixed text.
  return agent(cause, {"SCHEMA_UNSUPPORTED", agent(cause).text(), std::move(keyword_paths)});
}

RuntimeError RuntimeError::agent(std::string_view cause, protocol::RpcErrorBody reply) {
  // Keeps the prefixed text of the one-argument agent and discards its AGENT_ERROR reply in favour
  // of the caller's.
  return {agent(cause).text(), std::move(reply)};
}

RuntimeError RuntimeError::retrieval(std::string_view cause, protocol::RpcErrorBody reply) {
  return {fmt::format("native retrieval operation failed: {}", cause), std::move(reply)};
}

RuntimeError RuntimeError::policy_violation(std::string message, json::Value body) {
  protocol::RpcErrorBody reply{.code = "ResponsibleAIPolicyViolation", .message = "The request was blocked."};
  // The body travels to the SDK as the reply's data, next to the fixed message, while the caller's
  // message becomes the log text.
  reply.data.emplace(std::move(body));
  return {std::move(message), std::move(reply)};
}

RuntimeError RuntimeError::cancelled() {
  // The missing reply is what marks a cancellation: explain_session_failure returns such a failure
  // unchanged.
  return {async::Cancelled::text(), std::nullopt};
}

// Each alternative of the variant has its own handler. A new alternative in BrowserError needs one
// here too.
RuntimeError::RuntimeError(const managed_browser::BrowserError& failure)
    : RuntimeError(base::match(
          failure, [](const managed_browser::InvalidParams& invalid) { return invalid_params(invalid.detail); },
          [](const protocol::RpcError& bridge) { return RuntimeError(bridge); },
          [](const managed_browser::BrowserPolicy& policy) { return browser_policy(policy.detail); },
          [](async::Cancelled) { return cancelled(); })) {}

}  // namespace galvertine::runtime
