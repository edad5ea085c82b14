#include "managed_browser/context/context_creation.h"

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/string_map.h"
#include "browser_assets/page_scripts.h"
#include "managed_browser/context/context_proxy.h"
#include "managed_browser/generation/managed_generation.h"
#include "protocol/bridge.h"
#include "stealth/user_agent.h"

namespace galvertine::managed_browser {
namespace {

using protocol::RpcError;

json::Object size_json(stealth::PixelSize size) {
  return {{"width", size.width}, {"height", size.height}};
}

json::Object build_new_context_options(const ContextRequest& request, const std::optional<std::string>& proxy_server) {
  const stealth::LaunchSettings& settings = request.settings;
  json::Object options = request.pass_through;
  json::Value& headers = options["extraHTTPHeaders"];
  if (headers.is_null()) headers.emplace_object();
  headers.as_object()["Accept-Language"] = settings.accept_language;

  options["ignoreHTTPSErrors"] = false;
  options["viewport"] = size_json(settings.viewport);
  options["locale"] = settings.locale;
  json::set_if_present(options, "timezoneId", settings.timezone_id);
  options["screen"] = size_json(settings.screen);
  options["deviceScaleFactor"] = settings.device_scale_factor;
  if (proxy_server) options["proxy"] = json::Object{{"server", *proxy_server}};
  return options;
}

protocol::RpcTask<base::StringSet> list_browser_context_ids(protocol::RpcPeer& peer,
                                                            const protocol::BridgeReference& browser_session) {
  const auto unexpected = [](std::string_view what) {
    return fail(RpcError::unexpected_value(fmt::format("Target.getBrowserContexts {}", what)));
  };
  const json::Value result = CO_TRY(co_await protocol::cdp_send(peer, browser_session, "Target.getBrowserContexts"));
  if (protocol::kind_of(result) != protocol::BridgeKind::Object) {
    co_return unexpected("did not return an object result");
  }
  const json::View listed = json::View(result)["browserContextIds"];
  if (!listed.array()) co_return unexpected("omitted browserContextIds");
  base::StringSet ids;
  for (const json::View id : listed.elements()) {
    if (!id.string()) co_return unexpected("returned a non-string context ID");
    ids.emplace(*id.string());
  }
  co_return ids;
}

// The steps of one creation, in the order in which they run.
struct ContextCreation {
  protocol::RpcPeer& peer;
  ManagedGeneration& generation;
  const ContextRequest& request;
  ManagedContextResources& resources;

  // The server that the browser is told to use, if any.
  BrowserResult<std::optional<std::string>> set_up_proxy() {
    if (!request.use_proxy) return std::nullopt;
    const auto proxy = choose_context_proxy(generation.plan().policy.proxies, new_proxy_session_suffix());
    if (!proxy) return std::nullopt;
    resources.proxy_bridge = TRY(start_context_proxy_bridge(*proxy));
    return resources.proxy_bridge ? resources.proxy_bridge->server() : proxy->server;
  }

  BrowserResult<ManagedContextEmulation> plan_emulation() const {
    const LaunchPlan& plan = generation.plan();
    auto user_agent =
        stealth::build_user_agent_override(request.host, plan.version, request.settings, plan.fingerprint);
    return ManagedContextEmulation{request.settings, TRY(or_policy_failure(std::move(user_agent)))};
  }

  // Playwright does not tell a context's id, which is all that Chrome's events carry.
  BrowserTask<void> open_context(json::Object options) {
    const base::StringSet before = CO_TRY(co_await list_browser_context_ids(peer, generation.browser_session()));
    auto context = CO_TRY(
        co_await protocol::bridge_call_for_reference(peer, generation.browser(), "newContext", {std::move(options)},
                                                     "Browser.newContext() did not return a BrowserContext reference"));
    resources.context = context.detach();

    base::StringSet added = CO_TRY(co_await list_browser_context_ids(peer, generation.browser_session()));
    std::erase_if(added, [&](const std::string& id) { return before.contains(id); });
    if (added.size() != 1) {
      co_return fail(BrowserPolicy{
          fmt::format("managed context creation produced {} browser context IDs instead of one", added.size())});
    }
    resources.browser_context_id = *added.begin();
    co_return {};
  }

  BrowserResult<void> register_context(ManagedContextEntry entry) {
    if (generation.registry().insert(*resources.browser_context_id, std::move(entry))) return {};
    // The id is another context's, whose registration the rollback must leave alone.
    resources.browser_context_id.reset();
    return fail(BrowserPolicy{"managed browser context ID was reused while still active"});
  }

  BrowserTask<void> start_tracing(page_settle::SettlementCoordinator& settlement) {
    trace_broker::TraceBroker& broker = *generation.trace();
    if (broker.is_closed() || broker.register_trace_context(*resources.browser_context_id).has_value()) {
      settlement.record_settle_signal("trace.context-registration-unavailable");
      co_return fail(BrowserPolicy{"managed trace context could not be registered before page creation"});
    }
    co_await broker.start_context_pre_roll(*resources.browser_context_id);
    co_return {};
  }

  BrowserTask<void> add_init_scripts() {
    for (const std::string_view script : browser_assets::page_script_bundle().bootstrap_scripts()) {
      const auto added = CO_TRY(co_await protocol::bridge_call(peer, *resources.context, "addInitScript",
                                                               {json::Object{{"content", script}}}));
      // Newer Playwright answers a handle by which the script could be removed.
      protocol::ReleaseList(peer).add_if_reference(added.value);
      CO_TRY(check_cancellation(request.cancellation));
    }
    co_return {};
  }

  BrowserTask<void> open_page() {
    auto page = CO_TRY(co_await protocol::bridge_call_for_reference(
        peer, *resources.context, "newPage", {}, "BrowserContext.newPage() did not return a Page reference"));
    resources.page = page.detach();
    CO_TRY(check_cancellation(request.cancellation));
    CO_TRY(co_await protocol::bridge_call(peer, *resources.page, "setDefaultNavigationTimeout",
                                          {request.navigation_timeout_ms}));
    co_return check_cancellation(request.cancellation);
  }

  BrowserTask<void> navigate() {
    const json::Object options{{"waitUntil", "domcontentloaded"}};
    const auto reply =
        CO_TRY(co_await protocol::bridge_call(peer, *resources.page, "goto", {request.start_url, options}));
    if (const auto response = reply.value.reference()) CO_TRY(co_await protocol::bridge_release(peer, *response));
    co_return check_cancellation(request.cancellation);
  }
};

}  // namespace

BrowserTask<ManagedSessionBrowser> create_managed_context(protocol::RpcPeer& peer,
                                                          std::shared_ptr<ManagedGeneration> generation,
                                                          const ContextRequest& request,
                                                          ManagedContextResources& resources) {
  ContextCreation creation{peer, *generation, request, resources};
  const bool is_for_agent = request.capability == protocol::CapabilityMode::Agent;

  const std::optional<std::string> proxy_server = CO_TRY(creation.set_up_proxy());
  ManagedContextEmulation emulation = CO_TRY(creation.plan_emulation());
  const auto settlement = is_for_agent ? std::make_shared<page_settle::SettlementCoordinator>() : nullptr;
  CO_TRY(check_cancellation(request.cancellation));

  CO_TRY(co_await creation.open_context(build_new_context_options(request, proxy_server)));
  CO_TRY(creation.register_context({*resources.context, std::move(emulation), settlement}));
  if (is_for_agent) CO_TRY(co_await creation.start_tracing(*settlement));
  CO_TRY(check_cancellation(request.cancellation));

  if (is_for_agent) CO_TRY(co_await creation.add_init_scripts());
  CO_TRY(co_await creation.open_page());
  if (!request.start_url.empty()) CO_TRY(co_await creation.navigate());

  co_return ManagedSessionBrowser{.page = *resources.page,
                                  .context = *resources.context,
                                  .browser_context_id = *resources.browser_context_id,
                                  .settlement = settlement,
                                  .trace = is_for_agent ? generation->trace() : nullptr,
                                  .generation = generation};
}

}  // namespace galvertine::managed_browser
