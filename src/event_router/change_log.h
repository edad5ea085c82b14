// The bounded channel through which DOM and CSS events reach the observation of an action batch.
//
//   auto [sender, log] = open_change_log(router.event_sequence());
//   router.subscribe_bridge_event(id, {"DOM.childNodeInserted", sender});
//
// The channel closes when the last copy of the sender is gone. Nothing that goes wrong on such a route is fatal: it
// sets the loss flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "async/channel.h"
#include "async/task.h"
#include "event_router/bridge_event_router.h"
#include "event_router/event_sequence.h"
#include "json/value.h"

namespace galvertine::event_router {

inline constexpr std::size_t kChangeLogCapacity = 8192;

struct ChangeLogEvent {
  std::uint64_t sequence = 0;
  std::string method;
  json::Value params;
};

namespace detail {
struct ChangeLogState {
  async::Channel<ChangeLogEvent> events{kChangeLogCapacity};
  bool has_lost_events = false;
};
}  // namespace detail

// The receiving end.
class ChangeLog {
 public:
  explicit ChangeLog(std::shared_ptr<detail::ChangeLogState> state) : state_(std::move(state)) {}
  ChangeLog(ChangeLog&&) noexcept = default;
  ChangeLog& operator=(ChangeLog&&) noexcept = default;

  bool is_empty() const { return state_->events.size() == 0; }
  // No sender is left. What is queued can still be received.
  bool is_closed() const { return state_->events.is_closed(); }

  std::optional<ChangeLogEvent> try_receive() { return state_->events.try_receive(); }
  // Nothing once the log is closed and drained. An abandoned wait takes no event.
  Task<std::optional<ChangeLogEvent>> receive() { return state_->events.receive(); }

  // The loss flag: an event was dropped or refused, or the observer knows that it missed some. Never cleared.
  bool has_lost_events() const { return state_->has_lost_events; }
  void mark_lost_events() { state_->has_lost_events = true; }

 private:
  std::shared_ptr<detail::ChangeLogState> state_;
};

struct ChangeLogEnds {
  std::shared_ptr<EventDelivery> sender;
  ChangeLog log;
};

// `sequence` must outlive the last delivery, as that of the router does.
ChangeLogEnds open_change_log(EventSequence& sequence);

}  // namespace galvertine::event_router
