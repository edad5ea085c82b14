/*
 * Chooses, for one managed subscription, the object that takes its events, and defines those
 * objects. make_managed_delivery picks the class from the route and the CDP method; from then on
 * the router calls deliver for an event and report_fault for one it could not hand over. The
 * classes share the ManagedDelivery base, which holds the close signal and the optional settlement
 * coordinator. A failed projection is signalled to the coordinator and closes the browser, while a
 * full queue is only signalled.
 */
#include "managed_browser/events/route_deliveries.h"

#include <string>
#include <utility>

#include "managed_browser/events/settlement_routing.h"
#include "managed_browser/ingress/event_names.h"
#include "managed_browser/ingress/event_projection.h"
#include "managed_browser/log_target.h"

namespace galvertine::managed_browser {
namespace {

using event_router::BridgeEventNotification;
using event_router::IntakeFault;

// What every kind of managed route has: somewhere to report that it did not deliver an event.
struct FaultListeners {
  std::shared_ptr<GenerationCloseSignal> close_signal;
  std::shared_ptr<page_settle::SettlementCoordinator> settlement;  // may be null
};

// Keeps the two listeners and the policy on what a failure costs, so that the subclasses only
// choose between report_projection_failure and report_overflow. The close signal is dereferenced
// without a check and must not be null.
class ManagedDelivery : public event_router::EventDelivery {
 public:
  explicit ManagedDelivery(FaultListeners listeners) : listeners_(std::move(listeners)) {}

  // The log line depends on the fault, the outcome does not: a fault of another kind is not logged
  // here but still fails the browser closed.
  void report_fault(IntakeFault fault, std::string_view expected_method) final {
    if (fault == IntakeFault::BinaryData) {
      logging::error(kLogTarget, "managed CDP subscription delivered unexpected binary data",
                     {{"expected", expected_method}});
    } else if (fault == IntakeFault::Undecodable) {
      logging::error(kLogTarget, "managed CDP subscription delivered an undecodable notification",
                     {{"expected", expected_method}});
    }
    listeners_.close_signal->fail_closed_browser();
  }

 protected:
  void report_projection_failure(std::string_view method, std::string_view error) const {
    logging::error(kLogTarget, "managed CDP ingress projection failed", {{"method", method}, {"error", error}});
    signal_settlement("cdp.ingress-projection-failed");
    listeners_.close_signal->fail_closed_browser();
  }

  // Leaves the browser running. Without a coordinator nothing is recorded, and the caller's
  // warning is the only trace of the lost event.
  void report_overflow() const { signal_settlement("cdp.ingress-overflow"); }

  GenerationCloseSignal& close_signal() const { return *listeners_.close_signal; }

 private:
  void signal_settlement(std::string_view code) const {
    if (listeners_.settlement) listeners_.settlement->record_settle_signal(code);
  }

  FaultListeners listeners_;
};

// Hands the arguments over as they came, without a projection, so neither
// report_projection_failure nor report_overflow comes into play here.
class TraceDelivery final : public ManagedDelivery {
 public:
  TraceDelivery(FaultListeners listeners, std::shared_ptr<trace_broker::TraceBroker> broker)
      : ManagedDelivery(std::move(listeners)), broker_(std::move(broker)) {}

  void deliver(BridgeEventNotification notification) override {
    broker_->ingest_tracing_event(notification.event, notification.args);
  }

 private:
  std::shared_ptr<trace_broker::TraceBroker> broker_;
};

// The browser's end needs nothing of the event but its arrival.
class BrowserEndDelivery final : public ManagedDelivery {
 public:
  using ManagedDelivery::ManagedDelivery;

  void deliver(BridgeEventNotification) override { close_signal().note_browser_gone(); }
};

class EventQueueDelivery final : public ManagedDelivery {
 public:
  EventQueueDelivery(FaultListeners listeners, std::shared_ptr<ManagedEventQueue> queue)
      : ManagedDelivery(std::move(listeners)), queue_(std::move(queue)) {}

  void deliver(BridgeEventNotification notification) override {
    // Stays valid to the end of the call, because the notification is read but never moved from.
    const std::string_view method = notification.event;
    auto event = project_managed_cdp_event(method, notification.args);
    if (!event) return report_projection_failure(method, event.error());
    // The projection has two layers: an error has been dealt with above, and an empty optional
    // means a valid event that nobody needs, which is dropped without a log line.
    if (!*event) return;

    // try_send does not wait, so intake is never held up by a slow consumer. Any status but Sent
    // counts as an overflow.
    if (queue_->try_send({std::string(notification.subscription_id), **std::move(event)}) != async::SendStatus::Sent) {
      logging::warn(kLogTarget,
                    "managed event queue overflowed; dropping the event and marking settlement coverage unknown",
                    {{"method", method}});
      // The coordinator is told because it would otherwise go on as if it had seen everything.
      report_overflow();
    } else if (queue_->free_count() < kEventQueueHotBelow) {
      logging::warn(kLogTarget, "managed event queue is running hot",
                    {{"method", method}, {"remaining", queue_->free_count()}});
    }
  }

 private:
  std::shared_ptr<ManagedEventQueue> queue_;
};

class SettlementDelivery : public ManagedDelivery {
 public:
  SettlementDelivery(FaultListeners listeners, TargetSession target)
      : ManagedDelivery(std::move(listeners)), target_(std::move(target)) {}

  void deliver(BridgeEventNotification notification) override { settle(notification); }

 protected:
  // False when the event was refused.
  bool settle(const BridgeEventNotification& notification) const {
    auto event = project_managed_settlement_event(notification.event, notification.args);
    if (!event) {
      report_projection_failure(notification.event, event.error());
      return false;
    }
    // The id of the target's session serves as the owner key under which the coordinator receives
    // the event.
    route_settlement_event(*target_.settlement, target_.session.id, *std::move(event));
    return true;
  }

 private:
  TargetSession target_;
};

// Settles each event, but keeps at most one refresh request outstanding. If three events arrive
// while the flag stays set after the first, the coordinator gets three events and the queue one
// request.
class DocumentRefreshDelivery final : public SettlementDelivery {
 public:
  DocumentRefreshDelivery(FaultListeners listeners, TargetSession target, std::shared_ptr<ManagedEventQueue> queue)
      : SettlementDelivery(std::move(listeners), std::move(target)), queue_(std::move(queue)) {}

  void deliver(BridgeEventNotification notification) override {
    // settle must stand first: with the operands swapped, a pending refresh would keep the event
    // from the coordinator. A refused event asks for no refresh.
    if (!settle(notification) || *refresh_pending_) return;
    // The request shares the flag, so that its receiver can clear it. Nothing in this class does
    // so after a successful send.
    QueuedEvent request{std::string(notification.subscription_id), DomRefreshRequest{refresh_pending_}};
    *refresh_pending_ = queue_->try_send(std::move(request)) == async::SendStatus::Sent;
    // After a failed send the flag is false again, so the next event makes a new attempt.
    if (*refresh_pending_) return;
    logging::warn(kLogTarget,
                  "managed event queue overflowed on a coalesced DOM refresh; dropping it and marking settlement "
                  "coverage unknown");
    report_overflow();
  }

 private:
  std::shared_ptr<ManagedEventQueue> queue_;
  // Shared rather than a plain member, because a queued request may outlive this object.
  std::shared_ptr<bool> refresh_pending_ = std::make_shared<bool>(false);
};

}  // namespace

std::shared_ptr<event_router::EventDelivery> make_managed_delivery(
    const ManagedSessionRoute& route, std::string_view method, std::shared_ptr<ManagedEventQueue> queue,
    std::shared_ptr<GenerationCloseSignal> close_signal) {
  const auto* const target = std::get_if<TargetSession>(&route);
  FaultListeners listeners{std::move(close_signal), target ? target->settlement : nullptr};

  if (std::holds_alternative<BrowserEnd>(route)) return std::make_shared<BrowserEndDelivery>(std::move(listeners));
  if (const auto* const trace = std::get_if<TraceSession>(&route)) {
    return std::make_shared<TraceDelivery>(std::move(listeners), trace->broker);
  }
  // Queued are the browser session's events, those of a target without a coordinator, methods that
  // are no settlement events, and frame ownership events even when there is a coordinator. The
  // code below can therefore rely on target and its settlement being non-null.
  if (!listeners.settlement || !is_settlement_event(method) || is_frame_ownership_event(method)) {
    return std::make_shared<EventQueueDelivery>(std::move(listeners), std::move(queue));
  }
  if (method == kDocumentUpdated) {
    return std::make_shared<DocumentRefreshDelivery>(std::move(listeners), *target, std::move(queue));
  }
  return std::make_shared<SettlementDelivery>(std::move(listeners), *target);
}

}  // namespace galvertine::managed_browser
