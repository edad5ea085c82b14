// The live managed contexts of one generation, by Chrome's browserContextId. A context is entered before it has a page,
// so a target whose id is not found here belongs to no managed context.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/string_map.h"
#include "page_settle/settlement_coordinator.h"
#include "protocol/bridge_value.h"
#include "stealth/launch_settings.h"
#include "stealth/user_agent.h"

namespace galvertine::managed_browser {

// What every target of a context is made to report about itself.
struct ManagedContextEmulation {
  stealth::LaunchSettings settings;
  stealth::UserAgentOverride user_agent;
};

struct ManagedContextEntry {
  protocol::BridgeReference context;
  ManagedContextEmulation emulation;
  // Null in a navigation-only session.
  std::shared_ptr<page_settle::SettlementCoordinator> settlement;
};

// Null where a target belongs to no managed context. It stays valid when the context is retired.
using OwningContext = std::shared_ptr<const ManagedContextEntry>;

class ManagedContextRegistry {
 public:
  // False, and nothing changes, when the id is taken.
  bool insert(const std::string& id, ManagedContextEntry entry) {
    return contexts_.try_emplace(id, std::make_shared<const ManagedContextEntry>(std::move(entry))).second;
  }

  void remove(const std::string& id) { contexts_.erase(id); }
  void clear() { contexts_.clear(); }

  OwningContext lookup(const std::optional<std::string>& id) const {
    const auto found = id ? contexts_.find(*id) : contexts_.end();
    return found != contexts_.end() ? found->second : nullptr;
  }

 private:
  base::StringMap<OwningContext> contexts_;
};

}  // namespace galvertine::managed_browser
