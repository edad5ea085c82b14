// What a managed context holds, and how it is given back.
#pragma once

#include <optional>
#include <string>

#include "async/task.h"
#include "managed_browser/context/context_registry.h"
#include "protocol/bridge_value.h"
#include "protocol/owned_reference.h"
#include "protocol/rpc_peer.h"
#include "proxy_bridge/proxy_bridge.h"
#include "trace_broker/trace_broker.h"

namespace galvertine::managed_browser {

// Creation never undoes its own work. It enters each thing here as it gets it, and retirement releases exactly these.
struct ManagedContextResources {
  std::optional<proxy_bridge::ProxyBridge> proxy_bridge;
  std::optional<protocol::BridgeReference> context;
  std::optional<std::string> browser_context_id;
  std::optional<protocol::BridgeReference> page;
};

// What is left of a context that would not close. Its pages may still be running, so it keeps its proxy, its registry
// entry and its trace owners until its browser is gone.
struct ContextRetirementFailure {
  protocol::ReleaseList references;
  std::optional<proxy_bridge::ProxyBridge> proxy_bridge;
};

// Nothing when the context was closed and all that it held was released.
Task<std::optional<ContextRetirementFailure>> retire_managed_context(ManagedContextResources resources,
                                                                     protocol::RpcPeer& peer,
                                                                     ManagedContextRegistry& registry,
                                                                     trace_broker::TraceBroker& broker);

// Releases the references, waiting on the SDK no longer than a teardown step, and then stops the proxy.
Task<> release_leftovers(ContextRetirementFailure leftovers);

}  // namespace galvertine::managed_browser
