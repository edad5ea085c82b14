#include "runtime/methods/sessions.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "browser_assets/page_scripts.h"
#include "logging/level.h"
#include "logging/log.h"
#include "page_settle/settlement_coordinator.h"
#include "protocol/bridge.h"
#include "protocol/sdk/results.h"
#include "runtime/identity.h"

namespace galvertine::runtime {
namespace {

using protocol::BridgeReference;
using protocol::SessionParams;

// The level is raised first, so that a session which turns logging on sees its own beginning.
void log_opening(std::string_view message, const SessionParams& params) {
  if (params.logging && params.logging->level) logging::raise_log_level(*params.logging->level);
  logging::info(kLogTarget, message, {{"sdk_session_id", params.sdk_session_id}});
}

RuntimeResult<SessionConfig> build_session_config(const SessionParams& params) {
  if (params.sdk_session_id.empty()) return fail(RuntimeError::invalid_params("sdkSessionId must not be empty"));
  if (params.api_key && params.api_key->empty()) {
    return fail(RuntimeError::invalid_params("apiKey must not be empty when supplied"));
  }
  if (params.llm_timeout_ms == 0U) return fail(RuntimeError::invalid_params("llmTimeoutMs must be greater than zero"));

  SessionConfig config{.sdk_session_id = params.sdk_session_id,
                       .api_key = params.api_key,
                       .default_agent_options = params.default_agent_options,
                       .default_step_options = params.default_step_options};
  if (params.llm_timeout_ms) config.llm_timeout = base::from_millis(*params.llm_timeout_ms);
  return config;
}

RuntimeResult<void> check_viewport(const std::optional<protocol::SessionViewport>& viewport) {
  if (!viewport || (viewport->width > 0 && viewport->height > 0)) return {};
  return fail(RuntimeError::invalid_params(
      fmt::format("viewport dimensions must be greater than zero (got {}x{})", viewport->width, viewport->height)));
}

json::Object add_session(RuntimeState& state, const BridgeReference& page, SessionConfig config, SessionBrowser browser,
                         protocol::CapabilityMode capability) {
  auto session = std::make_shared<Session>(page, std::move(config), std::move(browser), capability);
  return protocol::serialize_session_ref({state.sessions.add(std::move(session)), page});
}

// Each script is added for the documents to come, and run in the one that is there.
RuntimeTask<void> run_bootstraps(const MethodCall& call, const BridgeReference& page, const BridgeReference& context,
                                 protocol::ReleaseList& received) {
  for (const std::string_view script : browser_assets::page_script_bundle().bootstrap_scripts()) {
    CO_TRY(call.checkpoint());
    const json::Object init_script{{"content", script}};
    received.add_if_reference(CO_TRY(co_await bridge_call(call.peer(), context, "addInitScript", {init_script})).value);
    const protocol::BridgeValue function = protocol::bridge_function(fmt::format("() => {{ {} }}", script));
    received.add_if_reference(CO_TRY(co_await bridge_call(call.peer(), page, "evaluate", {function})).value);
  }
  co_return {};
}

RuntimeTask<void> install_page_scripts(const MethodCall& call, const BridgeReference& page) {
  protocol::OwnedReference owned_context = CO_TRY(co_await bridge_call_for_reference(
      call.peer(), page, "context", {}, "Page.context() did not return a BrowserContext reference"));
  protocol::ReleaseList received(call.peer());
  const BridgeReference context = received.add(owned_context.detach());

  const RuntimeResult<void> installed = co_await run_bootstraps(call, page, context, received);
  const protocol::RpcResult<void> released = co_await received.release();
  CO_TRY(installed);
  CO_TRY(released);
  co_return {};
}

}  // namespace

MethodTask session_start(const MethodCall& call) {
  const auto params = CO_TRY(call.read_params(protocol::parse_session_start_params));
  log_opening("session start", params);
  SessionConfig config = CO_TRY(build_session_config(params));
  CO_TRY(check_viewport(params.browser.viewport));

  const auto browser =
      CO_TRY(co_await call.state.browsers.provision_managed_browser(params.browser, call.cancellation));
  if (call.cancellation.is_cancelled()) {
    co_await call.state.browsers.release_session_browser(browser);
    co_return fail(RuntimeError::cancelled());
  }
  co_return add_session(call.state, browser.page, std::move(config), browser, params.browser.capability_mode);
}

MethodTask session_attach(const MethodCall& call) {
  const auto params = CO_TRY(call.read_params(protocol::parse_session_attach_params));
  log_opening("session attach", params);
  CO_TRY(co_await install_page_scripts(call, params.page));
  SessionConfig config = CO_TRY(build_session_config(params));
  const AttachedBrowser browser{std::make_shared<page_settle::SettlementCoordinator>()};
  co_return add_session(call.state, params.page, std::move(config), browser, protocol::CapabilityMode::Agent);
}

MethodTask session_close(const MethodCall& call) {
  const auto params = CO_TRY(call.read_params(protocol::parse_session_close_params));
  logging::info(kLogTarget, "session close", {{"session_id", params.session_id}});
  if (auto session = call.state.sessions.take(params.session_id))
    co_await close_session(call.state, std::move(session));
  co_return json::Object{{"ok", true}};
}

}  // namespace galvertine::runtime
