// Whose events a managed subscription carries.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "page_settle/settlement_coordinator.h"
#include "protocol/bridge_value.h"
#include "trace_broker/trace_broker.h"

namespace galvertine::managed_browser {

// Top-level targets coming and going, on the browser-level session.
struct BrowserSession {};

// The end of the browser itself, on the SDK's Browser object.
struct BrowserEnd {};

// Tracing, on the browser-level session.
struct TraceSession {
  std::shared_ptr<trace_broker::TraceBroker> broker;
};

// A top-level target and everything nested in it.
struct TargetSession {
  protocol::BridgeReference session;
  std::optional<std::string> browser_context_id;
  // Null unless the target belongs to a managed context that has one.
  std::shared_ptr<page_settle::SettlementCoordinator> settlement;
};

using ManagedSessionRoute = std::variant<BrowserSession, BrowserEnd, TraceSession, TargetSession>;

}  // namespace galvertine::managed_browser
