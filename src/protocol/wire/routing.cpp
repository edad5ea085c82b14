#include "protocol/wire/routing.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <variant>

#include "async/combine.h"
#include "async/flag.h"
#include "async/loop.h"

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

// A notification or a reply that came behind answers still being read, with how many such answers had been routed.
struct ParkedMessage {
  IncomingMessage message;
  std::uint64_t answers_before;
};

struct ParkedMessages {
  std::deque<ParkedMessage> messages;  // oldest first; each leaves once it has been handed on
  async::Notifier changed;
};

RpcTask<void> hand_on(RpcPeer& peer, InboundQueue& inbound, IncomingMessage message) {
  if (auto* response = std::get_if<RpcResponse>(&message))
    co_return peer.complete_pending_request(std::move(*response));
  auto [ack, acknowledged] = async::make_oneshot();
  CO_TRY(enqueue(inbound, {.message = std::get<RpcNotification>(std::move(message)), .ack = std::move(ack)}));
  if (!co_await acknowledged.receive()) co_return fail(dispatcher_stopped());
  co_return {};
}

// Answers still being read are read in turn, and a request of the SDK does not wait for them. A notification or a reply
// that the SDK wrote after them is parked, and handed on in its turn once they have reached their callers.
RpcTask<void> route_incoming_message(RpcPeer& peer, InboundQueue& inbound, ParkedMessages& parked,
                                     IncomingMessage message) {
  if (auto* response = std::get_if<UnreadResponse>(&message))
    co_return peer.complete_pending_request(std::move(*response));
  if (auto* request = std::get_if<RpcRequest>(&message)) co_return enqueue(inbound, {.message = std::move(*request)});
  if (parked.messages.empty() && !peer.has_unread_answers())
    co_return co_await hand_on(peer, inbound, std::move(message));
  if (parked.messages.size() >= kInboundQueueCapacity) {
    co_return fail(RpcError::protocol("inbound request queue exceeded its bounded capacity"));
  }
  parked.messages.push_back({std::move(message), peer.unread_answers_routed()});
  parked.changed.notify_all();
  co_return {};
}

// Ends only when it fails.
RpcTask<void> hand_on_parked(RpcPeer& peer, InboundQueue& inbound, ParkedMessages& parked) {
  while (true) {
    while (parked.messages.empty()) co_await parked.changed.wait();
    CO_TRY(co_await peer.wait_for_unread_answers(parked.messages.front().answers_before));
    CO_TRY(co_await hand_on(peer, inbound, std::move(parked.messages.front().message)));
    parked.messages.pop_front();
    parked.changed.notify_all();
  }
}

RpcTask<void> read_and_route(RpcPeer& peer, MessageInput& input, InboundQueue& inbound, ParkedMessages& parked) {
  while (!peer.is_closed()) {
    auto message = co_await input.next();
    if (!message) {
      // What was parked before the input ended is still handed on.
      while (!parked.messages.empty() && !peer.is_closed()) co_await parked.changed.wait();
      co_return fail(message.error());
    }
    CO_TRY(co_await route_incoming_message(peer, inbound, parked, *std::move(message)));
    co_await async::yield();
  }
  co_return {};
}

RpcTask<void> route_until_failure(RpcPeer& peer, MessageInput& input, InboundQueue& inbound) {
  ParkedMessages parked;
  auto outcome =
      co_await async::race(read_and_route(peer, input, inbound, parked), hand_on_parked(peer, inbound, parked));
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
