// A session's share of a managed browser.
#pragma once

#include <compare>
#include <memory>
#include <string>

#include "protocol/bridge_value.h"

namespace galvertine::page_settle {
class SettlementCoordinator;
}
namespace galvertine::trace_broker {
class TraceBroker;
}

namespace galvertine::managed_browser {

class ManagedGeneration;

// What is fixed when Chrome is launched. Everything else about a session is set for its context alone.
struct GenerationKey {
  std::string locale;
  bool headless = true;

  auto operator<=>(const GenerationKey&) const = default;
};

struct ManagedSessionBrowser {
  protocol::BridgeReference page;
  protocol::BridgeReference context;
  // Chrome's id of the context, which is also its key in the trace broker.
  std::string browser_context_id;
  // Both are null in a navigation-only session.
  std::shared_ptr<page_settle::SettlementCoordinator> settlement;
  std::shared_ptr<trace_broker::TraceBroker> trace;
  // For the table alone. It may have been retired since.
  std::shared_ptr<ManagedGeneration> generation;
};

}  // namespace galvertine::managed_browser
