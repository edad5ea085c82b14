#include "protocol/wire/routing.h"

#include <deque>
#include <string_view>
#include <utility>
#include <variant>

#include "async/combine.h"
#include "async/flag.h"
#include "async/loop.h"

namespace galvertine::protocol {
namespace {

constexpr std::string_view kBridgeEvent = "bridge/event";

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

RpcTask<void> hand_on_notification(InboundQueue& inbound, RpcNotification notification) {
  auto [ack, acknowledged] = async::make_oneshot();
  CO_TRY(enqueue(inbound, {.message = std::move(notification), .ack = std::move(ack)}));
  if (!co_await acknowledged.receive()) co_return fail(dispatcher_stopped());
  co_return {};
}

// What the bridge sends, in the order in which it was written.
using BridgeMessage = std::variant<RpcNotification, RpcResponse, RpcPeer::AnswerInReading>;

// The bridge's messages that wait for their turn, oldest first. Each leaves once it has been handed on.
class Park {
 public:
  bool is_empty() const { return messages_.empty(); }
  bool is_full() const { return counted_ >= kParkedMessages || bytes_ >= kParkedBytes; }

  void push(BridgeMessage message) {
    const std::size_t bytes = frame_bytes(message);
    if (bytes != kUncounted) {
      ++counted_;
      bytes_ += bytes;
    }
    messages_.push_back({std::move(message), bytes});
    changed_.notify_all();
  }

  Task<> wait_for_first() const {
    while (messages_.empty()) co_await changed_.wait();
  }
  BridgeMessage take_first() { return std::move(messages_.front().message); }
  void pop_first() {
    if (messages_.front().bytes != kUncounted) {
      --counted_;
      bytes_ -= messages_.front().bytes;
    }
    messages_.pop_front();
    changed_.notify_all();
  }

  Task<> wait_for_room() const {
    while (is_full()) co_await changed_.wait();
  }
  Task<> wait_until_empty(const RpcPeer& peer) const {
    while (!messages_.empty() && !peer.is_closed()) co_await changed_.wait();
  }

 private:
  static constexpr std::size_t kUncounted = SIZE_MAX;

  struct Parked {
    BridgeMessage message;
    std::size_t bytes;
  };

  static std::size_t frame_bytes(const BridgeMessage& message) {
    if (const auto* notification = std::get_if<RpcNotification>(&message)) return notification->frame_bytes;
    if (const auto* response = std::get_if<RpcResponse>(&message)) return response->frame_bytes;
    return kUncounted;
  }

  std::deque<Parked> messages_;
  std::size_t counted_ = 0;
  std::size_t bytes_ = 0;
  async::Notifier changed_;
};

RpcTask<void> hand_on(RpcPeer& peer, InboundQueue& inbound, BridgeMessage message) {
  if (auto* notification = std::get_if<RpcNotification>(&message)) {
    co_return co_await hand_on_notification(inbound, std::move(*notification));
  }
  if (auto* response = std::get_if<RpcResponse>(&message))
    co_return peer.complete_pending_request(std::move(*response));
  co_return co_await peer.hand_over(std::get<RpcPeer::AnswerInReading>(std::move(message)));
}

RpcTask<void> route_incoming_message(RpcPeer& peer, InboundQueue& inbound, Park& park, IncomingMessage message) {
  if (auto* request = std::get_if<RpcRequest>(&message)) co_return enqueue(inbound, {.message = std::move(*request)});
  if (auto* notification = std::get_if<RpcNotification>(&message)) {
    if (notification->method != kBridgeEvent)
      co_return co_await hand_on_notification(inbound, std::move(*notification));
    park.push(std::move(*notification));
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
    CO_TRY(co_await route_incoming_message(peer, inbound, park, std::move(message)));
    co_await async::yield();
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
