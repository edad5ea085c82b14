#include "managed_browser/events/hook_resources.h"

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "async/combine.h"
#include "managed_browser/best_effort.h"
#include "managed_browser/events/route_deliveries.h"
#include "managed_browser/ingress/event_names.h"
#include "managed_browser/targets/policy_steps.h"
#include "protocol/bridge.h"

namespace galvertine::managed_browser {

using protocol::BridgeReference;

HookResources::HookResources(BrowserServices& services, BridgeReference browser, BridgeReference browser_session,
                             std::shared_ptr<ManagedEventQueue> queue,
                             std::shared_ptr<GenerationCloseSignal> close_signal)
    : services_(services),
      browser_(std::move(browser)),
      browser_session_(std::move(browser_session)),
      queue_(std::move(queue)),
      close_signal_(std::move(close_signal)) {}

BrowserTask<void> HookResources::subscribe_managed_cdp_events(ManagedSessionRoute route,
                                                              std::vector<std::string_view> methods) {
  const auto shared_route = std::make_shared<const ManagedSessionRoute>(std::move(route));
  for (const std::string_view method : methods) CO_TRY(co_await subscribe(shared_route, method));
  co_return {};
}

// The subscription is entered before the SDK is asked: its first event may overtake the answer, and teardown must find
// it if this task is abandoned meanwhile.
BrowserTask<void> HookResources::subscribe(const std::shared_ptr<const ManagedSessionRoute>& route,
                                           std::string_view method) {
  if (services_.next_subscription_number == std::numeric_limits<std::uint64_t>::max()) {
    co_return fail(BrowserPolicy{"browser subscription ID space exhausted"});
  }
  const std::string id = fmt::format("galvertine:{}", services_.next_subscription_number++);
  if (!is_managed_subscription_event(method)) {
    co_return fail(BrowserPolicy{fmt::format("unsupported managed browser subscription: {}", method)});
  }
  if (!services_.router.subscribe_bridge_event(
          id, {std::string(method), make_managed_delivery(*route, method, queue_, close_signal_)})) {
    co_return fail(BrowserPolicy{"duplicate browser subscription ID: " + id});
  }
  routes_.emplace(id, route);

  const auto echoed = co_await protocol::bridge_subscribe(services_.peer, session_of(*route), method, id);
  if (echoed == id) co_return {};
  services_.router.unsubscribe_bridge_event(id);
  routes_.erase(id);
  if (!echoed) co_return fail(echoed.error());
  co_return fail(protocol::RpcError::unexpected_value("bridge/subscribe returned a different subscription ID"));
}

std::shared_ptr<const ManagedSessionRoute> HookResources::find_route(std::string_view subscription_id) const {
  const auto found = routes_.find(subscription_id);
  return found != routes_.end() ? found->second : nullptr;
}

const BridgeReference& HookResources::session_of(const ManagedSessionRoute& route) const {
  if (std::holds_alternative<BrowserEnd>(route)) return browser_;
  const auto* const target = std::get_if<TargetSession>(&route);
  return target ? target->session : browser_session_;
}

BrowserTask<void> HookResources::enable_browser_auto_attach() {
  auto_attach_sessions_.push_back({browser_session_, /*flatten=*/true});
  CO_TRY(co_await protocol::cdp_send(services_.peer, browser_session_, "Target.setAutoAttach",
                                     build_browser_auto_attach_params()));
  co_return {};
}

void HookResources::note_nested_auto_attach(BridgeReference flat_session) {
  auto_attach_sessions_.push_back({std::move(flat_session), /*flatten=*/false});
}

bool HookResources::add_flattened_session(const std::string& session_id, TargetSession target) {
  return flattened_sessions_.insert_or_assign(session_id, std::move(target)).second;
}

std::optional<TargetSession> HookResources::take_flattened_session(std::string_view session_id) {
  const auto found = flattened_sessions_.find(session_id);
  if (found == flattened_sessions_.end()) return std::nullopt;
  TargetSession target = std::move(flattened_sessions_.extract(found).mapped());
  std::erase_if(auto_attach_sessions_, [&](const AutoAttachSession& entry) { return entry.session == target.session; });
  return target;
}

Task<> HookResources::release_flattened_session(BridgeReference flat_session) {
  // Owned, because closing the last context detaches its page just before the pump is stopped.
  protocol::OwnedReference session(services_.peer, std::move(flat_session));
  co_await unsubscribe_all(session.get());
  co_await best_effort(session.release());
}

Task<> HookResources::unsubscribe_all(std::optional<BridgeReference> session) {
  std::vector<Task<>> requests;
  std::erase_if(routes_, [&](const auto& subscription) {
    const auto& [id, route] = subscription;
    if (session && session_of(*route) != *session) return false;
    services_.router.unsubscribe_bridge_event(id);
    requests.push_back(best_effort(protocol::bridge_unsubscribe(services_.peer, id)));
    return true;
  });
  co_await async::join_all(std::move(requests));
}

Task<> HookResources::release_hook_resources() {
  protocol::RpcPeer& peer = services_.peer;
  co_await unsubscribe_all(std::nullopt);
  policy_tasks_.abort_all();

  for (const auto& [session, flatten] : std::exchange(auto_attach_sessions_, {})) {
    json::Object off{{"autoAttach", false}, {"waitForDebuggerOnStart", false}, {"flatten", flatten}};
    co_await best_effort(protocol::cdp_send(peer, session, "Target.setAutoAttach", std::move(off)));
  }
  co_await best_effort(protocol::bridge_call(peer, browser_session_, "detach"));

  protocol::ReleaseList sessions(peer);
  for (auto& [session_id, target] : std::exchange(flattened_sessions_, {})) sessions.add(std::move(target.session));
  sessions.add(browser_session_);
  co_await best_effort(sessions.release());
}

}  // namespace galvertine::managed_browser
