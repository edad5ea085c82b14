/*
 * Finds the route of an incoming notification by its subscription id, checks the notification
 * against it, and hands the route's delivery either the event or a fault. What names no live route
 * is dropped silently, as there is no delivery to tell. The route table has no lock, so its calls
 * must not overlap on different threads.
 */
#include "event_router/bridge_event_router.h"

#include <utility>

#include "base/result.h"
#include "json/view.h"
#include "logging/log.h"

namespace galvertine::event_router {
namespace {

// "subscriptionId", "event" and "args".
constexpr std::size_t kNotificationMembers = 3;

// The name of the event, when the notification is well formed and is the one its subscription asked for.
Result<std::string_view, IntakeFault> check_notification(json::View params, std::string_view attachment,
                                                         std::string_view expected_method) {
  if (!attachment.empty()) return fail(IntakeFault::BinaryData);
  const auto event = params["event"].string();
  // The caller has already read "subscriptionId", so with the two members checked here a size of
  // three leaves no room for a fourth.
  if (!event || !params["args"].exists() || params.members().size() != kNotificationMembers) {
    return fail(IntakeFault::Undecodable);
  }
  if (*event != expected_method) return fail(IntakeFault::WrongEvent);
  return *event;
}

}  // namespace

bool BridgeEventRouter::subscribe_bridge_event(std::string subscription_id, BridgeEventRoute route) {
  // Replacing a route lets go of its former delivery. If that was the last copy, its destructor
  // runs here, which for a change log closes the channel.
  return routes_.insert_or_assign(std::move(subscription_id), std::move(route)).second;
}

void BridgeEventRouter::unsubscribe_bridge_event(std::string_view subscription_id) {
  if (const auto route = routes_.find(subscription_id); route != routes_.end()) routes_.erase(route);
}

void BridgeEventRouter::handle_bridge_event(std::optional<json::Value> params, std::string_view attachment) {
  if (!params) return;
  const auto subscription_id = json::View(*params)["subscriptionId"].string();
  if (!subscription_id) return;
  const auto found = routes_.find(*subscription_id);
  if (found == routes_.end()) return;

  // The delivery may remove its own route.
  const std::shared_ptr<EventDelivery> delivery = found->second.delivery;
  const auto event = check_notification(*params, attachment, found->second.expected_method);
  if (event) {
    delivery->deliver({*subscription_id, *event, json::take(*params, "args")});
    return;
  }
  // Copied, since the delivery may remove the route while it still reads this text.
  const std::string expected_method = found->second.expected_method;
  if (event.error() == IntakeFault::WrongEvent) {
    logging::error(kLogTarget, "managed CDP subscription delivered the wrong event", {{"expected", expected_method}});
  }
  delivery->report_fault(event.error(), expected_method);
}

}  // namespace galvertine::event_router
