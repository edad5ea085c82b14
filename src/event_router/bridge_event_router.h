// Says where the events of each bridge subscription go, and checks every "bridge/event" notification on its way there.
//
// Register a route before asking the SDK to subscribe under its id, so that no event arrives unrouted. Events are
// delivered inline, in the SDK's order; those of an unknown id are dropped, as they may race an unsubscribe.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/string_map.h"
#include "event_router/event_sequence.h"
#include "json/value.h"

namespace galvertine::event_router {

// Event intake is logged as part of the managed browser, whose CDP sessions all events come from.
inline constexpr std::string_view kLogTarget = "galvertine_runtime::managed_browser";

// The views last for the delivery only.
struct BridgeEventNotification {
  std::string_view subscription_id;
  std::string_view event;
  // For a CDP event, an array that starts with its params. This is plain JSON, never checked as a bridge value: pages
  // choose some of its keys (header names, for one) and may pick those that bridge values forbid.
  json::Value args;
};

// Why a notification for a live subscription was not delivered.
enum class IntakeFault { BinaryData, Undecodable, WrongEvent };

// The receiving side of a route. It runs inside the read loop and must never wait.
class EventDelivery {
 public:
  virtual ~EventDelivery() = default;
  virtual void deliver(BridgeEventNotification notification) = 0;
  virtual void report_fault(IntakeFault fault, std::string_view expected_method) = 0;
};

struct BridgeEventRoute {
  std::string expected_method;
  std::shared_ptr<EventDelivery> delivery;
};

class BridgeEventRouter {
 public:
  BridgeEventRouter() = default;
  BridgeEventRouter(const BridgeEventRouter&) = delete;
  BridgeEventRouter& operator=(const BridgeEventRouter&) = delete;

  // False when the id had a route already; the new one replaces it.
  bool subscribe_bridge_event(std::string subscription_id, BridgeEventRoute route);
  // An unknown id is no error.
  void unsubscribe_bridge_event(std::string_view subscription_id);

  // Takes the params and the attachment of one "bridge/event" notification.
  void handle_bridge_event(std::optional<json::Value> params, std::string_view attachment);

  EventSequence& event_sequence() { return event_sequence_; }
  const EventSequence& event_sequence() const { return event_sequence_; }

 private:
  EventSequence event_sequence_;
  base::StringMap<BridgeEventRoute> routes_;
};

}  // namespace galvertine::event_router
