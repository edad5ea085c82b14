/*
 * Joins the sending end of a route to a log through one shared state, which the log owns and the
 * delivery only watches. A delivery numbers the event, unpacks its params and tries to queue it
 * without waiting; an event that the channel refuses, or a reported fault, leaves only the loss
 * flag behind.
 */
#include "event_router/change_log.h"

namespace galvertine::event_router {
namespace {

// `[{"a":1}, 2]` gives `{"a":1}`; an empty array, or a value that is no array, comes back whole.
json::Value take_params(json::Value args) {
  json::Array* const arguments = args.if_array();
  return arguments && !arguments->empty() ? std::move(arguments->front()) : std::move(args);
}

class ObservationDelivery final : public EventDelivery {
 public:
  ObservationDelivery(EventSequence& sequence, std::weak_ptr<detail::ChangeLogState> log)
      : sequence_(sequence), log_(std::move(log)) {}
  ObservationDelivery(const ObservationDelivery&) = delete;
  ObservationDelivery& operator=(const ObservationDelivery&) = delete;

  ~ObservationDelivery() override {
    if (const auto log = log_.lock()) log->events.close();
  }

  void deliver(BridgeEventNotification notification) override {
    // Numbered before the log is looked up, so an event that is then dropped still uses up a
    // number.
    ChangeLogEvent event{sequence_.next(), std::string(notification.event), take_params(std::move(notification.args))};
    const auto log = log_.lock();
    if (log && log->events.try_send(std::move(event)) != async::SendStatus::Sent) log->has_lost_events = true;
  }

  void report_fault(IntakeFault /*fault*/, std::string_view /*expected_method*/) override {
    if (const auto log = log_.lock()) log->has_lost_events = true;
  }

 private:
  EventSequence& sequence_;
  // Weak, so that a route which outlives its observation holds no events.
  std::weak_ptr<detail::ChangeLogState> log_;
};

}  // namespace

ChangeLogEnds open_change_log(EventSequence& sequence) {
  const auto state = std::make_shared<detail::ChangeLogState>();
  return {std::make_shared<ObservationDelivery>(sequence, state), ChangeLog(state)};
}

}  // namespace galvertine::event_router
