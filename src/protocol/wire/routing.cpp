#include "protocol/wire/routing.h"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "async/combine.h"
#include "async/flag.h"
#include "async/loop.h"
#include "base/overloaded.h"

namespace galvertine::protocol {
namespace {

RpcError dispatcher_stopped() {
  return RpcError::closed("request dispatcher stopped");
}

RpcResult<void> enqueue(InboundQueue& inbound, InboundMessage message) {
  switch (inbound.try_send(std::move(message))) {
    case async::SendStatus::Sent: return {};
    case async::SendStatus::Full:
      return fail(RpcError::protocol("inbound request queue exceeded its bounded capacity"));
    case async::SendStatus::Closed: return fail(dispatcher_stopped());
  }
  std::unreachable();
}

// A notification, or a batch of events.
template <class Notification>
RpcTask<void> hand_on_notification(InboundQueue& inbound, Notification notification) {
  auto [ack, acknowledged] = async::make_oneshot();
  CO_TRY(enqueue(inbound, {.message = std::move(notification), .ack = std::move(ack)}));
  if (!co_await acknowledged.receive()) co_return fail(dispatcher_stopped());
  co_return {};
}

// The room that the events take of kParkedRoom, as parked_room() of each of them.
std::size_t parked_room(const UndecodedEvents& events) {
  return events.bytes() + events.count() * parked_room(0, ParkedForm::Undecoded);
}

// Undecoded events that came one after another, in one entry of the park, and how many of them have been taken.
class EventRun {
 public:
  explicit EventRun(UndecodedEvents events) : events_(std::move(events)) {}

  bool has_room() const { return events_.bytes() < kRunBytes; }
  bool is_taken() const { return taken_ == events_.count(); }

  void append(const UndecodedEvents& later) { events_.append(later); }
  // The next events, as many as a batch holds, which then count as taken.
  UndecodedEvents take_batch() {
    UndecodedEvents batch;
    while (taken_ < events_.count() && batch.count() < kMaxBatchEvents) {
      const std::string_view header = events_.header(taken_);
      if (batch.count() > 0 && batch.bytes() + header.size() > kMaxBatchBytes) break;
      batch.push(header);
      ++taken_;
    }
    return batch;
  }

 private:
  static constexpr std::size_t kRunBytes = 1024 * 1024;

  UndecodedEvents events_;
  std::size_t taken_ = 0;
};

// What the bridge sends, in the order in which it was written.
using BridgeMessage = std::variant<RpcNotification, RpcResponse, RpcPeer::AnswerInReading, UndecodedEvents>;

// The bridge's messages that wait for their turn, oldest first. Each leaves once it has been handed on.
class Park {
 public:
  bool is_empty() const { return entries_.empty(); }
  bool is_full() const { return room_taken_ >= kParkedRoom; }

  void push(BridgeMessage message) {
    base::match(
        std::move(message), [&](UndecodedEvents events) { push_undecoded(std::move(events)); },
        [&](auto held) {
          const std::size_t room = room_of(held);
          entries_.push_back({std::move(held), room});
          take_room(room);
        });
  }

  Task<> wait_for_first() const {
    while (entries_.empty()) co_await changed_.wait();
  }
  // Undecoded events are taken out of their run, a batch at a time.
  BridgeMessage take_first() {
    Entry& first = entries_.front();
    if (auto* run = std::get_if<EventRun>(&first.message)) {
      UndecodedEvents batch = run->take_batch();
      first_room_ = parked_room(batch);
      return batch;
    }
    first_room_ = first.room;
    return base::match(
        first.message, [](EventRun&) -> BridgeMessage { std::unreachable(); },
        [](auto& held) -> BridgeMessage { return std::move(held); });
  }
  // Once what take_first() answered has been handed on.
  void pop_first() {
    const auto* run = std::get_if<EventRun>(&entries_.front().message);
    if (run == nullptr || run->is_taken()) entries_.pop_front();
    room_taken_ -= first_room_;
    changed_.notify_all();
  }

  Task<> wait_for_room() const {
    while (is_full()) co_await changed_.wait();
  }
  Task<> wait_until_empty(const RpcPeer& peer) const {
    while (!entries_.empty() && !peer.is_closed()) co_await changed_.wait();
  }

 private:
  struct Entry {
    std::variant<RpcNotification, RpcResponse, RpcPeer::AnswerInReading, EventRun> message;
    std::size_t room;
  };

  static std::size_t room_of(const RpcNotification& event) { return parked_room(event.frame_bytes, ParkedForm::Built); }
  static std::size_t room_of(const RpcResponse& reply) { return parked_room(reply.frame_bytes, ParkedForm::Built); }
  // Only the runtime's own requests bring these, so they are not counted.
  static std::size_t room_of(const RpcPeer::AnswerInReading& /*answer*/) { return 0; }

  void push_undecoded(UndecodedEvents events) {
    const std::size_t room = parked_room(events);
    auto* run = entries_.empty() ? nullptr : std::get_if<EventRun>(&entries_.back().message);
    if (run != nullptr && run->has_room()) {
      run->append(events);
    } else {
      entries_.push_back({EventRun(std::move(events)), 0});
    }
    take_room(room);
  }

  void take_room(std::size_t room) {
    room_taken_ += room;
    changed_.notify_all();
  }

  std::deque<Entry> entries_;
  std::size_t room_taken_ = 0;
  std::size_t first_room_ = 0;
  async::Notifier changed_;
};

// Each event as it decoded when it was checked. Those before one that does not decode are handed on all the same, and
// then its failure ends the routing, as it would have one event at a time.
RpcTask<void> hand_on_events(InboundQueue& inbound, const UndecodedEvents& events) {
  EventBatch batch;
  batch.reserve(events.count());
  std::optional<RpcError> failure;
  for (std::size_t index = 0; index < events.count() && !failure; ++index) {
    auto event = events.decode(index);
    if (event) {
      batch.push_back(*std::move(event));
    } else {
      failure = std::move(event).error();
    }
  }
  if (!batch.empty()) CO_TRY(co_await hand_on_notification(inbound, std::move(batch)));
  if (failure) co_return fail(*std::move(failure));
  co_return {};
}

RpcTask<void> hand_on(RpcPeer& peer, InboundQueue& inbound, BridgeMessage message) {
  if (auto* notification = std::get_if<RpcNotification>(&message)) {
    co_return co_await hand_on_notification(inbound, std::move(*notification));
  }
  if (auto* response = std::get_if<RpcResponse>(&message))
    co_return peer.complete_pending_request(std::move(*response));
  if (auto* events = std::get_if<UndecodedEvents>(&message)) co_return co_await hand_on_events(inbound, *events);
  co_return co_await peer.hand_over(std::get<RpcPeer::AnswerInReading>(std::move(message)));
}

RpcTask<void> route_incoming_message(RpcPeer& peer, InboundQueue& inbound, Park& park, IncomingMessage message) {
  if (auto* request = std::get_if<RpcRequest>(&message)) co_return enqueue(inbound, {.message = std::move(*request)});
  if (auto* notification = std::get_if<RpcNotification>(&message)) {
    if (notification->method != kBridgeEventMethod)
      co_return co_await hand_on_notification(inbound, std::move(*notification));
    park.push(std::move(*notification));
  } else if (auto* events = std::get_if<UndecodedEvents>(&message)) {
    park.push(std::move(*events));
  } else if (auto* unread = std::get_if<UnreadResponse>(&message)) {
    RpcPeer::AnswerInReading answer = CO_TRY(peer.start_reading(std::move(*unread)));
    park.push(std::move(answer));
  } else if (park.is_empty()) {
    // Handed on at once, as in its turn.
    co_return peer.complete_pending_request(std::get<RpcResponse>(std::move(message)));
  } else {
    park.push(std::get<RpcResponse>(std::move(message)));
  }
  co_return {};
}

// Ends only when it fails.
RpcTask<void> hand_on_parked(RpcPeer& peer, InboundQueue& inbound, Park& park) {
  while (true) {
    co_await park.wait_for_first();
    CO_TRY(co_await hand_on(peer, inbound, park.take_first()));
    park.pop_first();
  }
}

// Back-pressure: while nothing more can be held, the SDK's writes wait in the pipe.
RpcTask<IncomingMessage> next_message(const RpcPeer& peer, MessageInput& input, const Park& park) {
  co_await park.wait_for_room();
  RpcResult<IncomingMessage> message = co_await input.next();
  // What was parked before the input ended is still handed on.
  if (!message) co_await park.wait_until_empty(peer);
  co_return message;
}

RpcTask<void> read_and_route(RpcPeer& peer, MessageInput& input, InboundQueue& inbound, Park& park) {
  while (!peer.is_closed()) {
    IncomingMessage message = CO_TRY(co_await next_message(peer, input, park));
    const bool is_request = std::holds_alternative<RpcRequest>(message);
    CO_TRY(co_await route_incoming_message(peer, inbound, park, std::move(message)));
    // What the bridge sent and was read together is routed together, which costs little: an event is only parked. So
    // a request behind a run of events is started once they have been read, without a turn of the loop for each of
    // them, in which every other task could take its turn first. The request loop takes its turn after each request,
    // which keeps the inbound queue short however many the SDK sends at once.
    if (is_request || input.at_hand() == 0) co_await async::yield();
  }
  co_return {};
}

RpcTask<void> route_until_failure(RpcPeer& peer, MessageInput& input, InboundQueue& inbound) {
  Park park;
  auto outcome = co_await async::race(read_and_route(peer, input, inbound, park), hand_on_parked(peer, inbound, park));
  co_return std::visit([](RpcResult<void>& result) { return std::move(result); }, outcome);
}

Task<> route_then_close(RpcPeer& peer, MessageInput& input, InboundQueue& inbound) {
  const RpcResult<void> routed = co_await route_until_failure(peer, input, inbound);
  if (routed) co_return;
  // Input is read ahead, so its end is known early. What could be answered at once before it still gets its reply.
  co_await peer.close_when_written(routed.error());
}

}  // namespace

Task<> read_frames(std::shared_ptr<RpcPeer> peer, std::unique_ptr<MessageInput> input,
                   std::shared_ptr<InboundQueue> inbound) {
  co_await async::race(peer->wait_closed(), route_then_close(*peer, *input, *inbound));
  inbound->close();
}

}  // namespace galvertine::protocol
