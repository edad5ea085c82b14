#include "managed_browser/context/context_resources.h"

#include <utility>

#include "async/timer.h"
#include "managed_browser/best_effort.h"
#include "managed_browser/log_target.h"
#include "protocol/bridge.h"

namespace galvertine::managed_browser {
namespace {

Task<> retire_trace_context(trace_broker::TraceBroker& broker, const std::string& id) {
  if (!broker.has_trace_context(id) || co_await broker.retire_trace_context(id)) co_return;
  logging::error(kLogTarget, "managed trace context could not be retired at its lifecycle boundary",
                 {{"browser_context_id", id}});
}

// False when the context may still be open.
Task<bool> close_context(protocol::RpcPeer& peer, const ManagedContextResources& resources) {
  if (!resources.context) co_return true;
  const auto reply =
      co_await async::with_timeout(kTeardownStepTimeout, protocol::bridge_call(peer, *resources.context, "close"));
  if (reply && *reply) co_return true;
  if (resources.page) co_await best_effort(protocol::bridge_call(peer, *resources.page, "close"));
  co_return false;
}

}  // namespace

Task<std::optional<ContextRetirementFailure>> retire_managed_context(ManagedContextResources resources,
                                                                     protocol::RpcPeer& peer,
                                                                     ManagedContextRegistry& registry,
                                                                     trace_broker::TraceBroker& broker) {
  const std::optional<std::string>& id = resources.browser_context_id;
  if (id) co_await retire_trace_context(broker, *id);
  const bool is_closed = co_await close_context(peer, resources);

  ContextRetirementFailure leftovers{protocol::ReleaseList(peer), std::move(resources.proxy_bridge)};
  if (resources.page) leftovers.references.add(*resources.page);
  if (resources.context) leftovers.references.add(*resources.context);
  if (!is_closed) co_return leftovers;

  if (id) {
    registry.remove(*id);
    broker.release_context_trace_owners(*id);
  }
  co_await release_leftovers(std::move(leftovers));
  co_return std::nullopt;
}

Task<> release_leftovers(ContextRetirementFailure leftovers) {
  co_await best_effort(leftovers.references.release());
  leftovers.proxy_bridge.reset();
}

}  // namespace galvertine::managed_browser
