#include "protocol/wire/routing.h"

#include <utility>

#include "async/combine.h"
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

RpcTask<void> route_incoming_message(RpcPeer& peer, InboundQueue& inbound, IncomingMessage message) {
  // Answers still being read are read in turn, and a request of the SDK does not wait for them. Anything else that the
  // SDK wrote after them is handed on only once they have reached their callers.
  if (auto* response = std::get_if<UnreadResponse>(&message))
    co_return peer.complete_pending_request(std::move(*response));
  if (auto* request = std::get_if<RpcRequest>(&message)) co_return enqueue(inbound, {.message = std::move(*request)});
  CO_TRY(co_await peer.wait_for_unread_answers());
  if (auto* response = std::get_if<RpcResponse>(&message))
    co_return peer.complete_pending_request(std::move(*response));

  auto [ack, acknowledged] = async::make_oneshot();
  CO_TRY(enqueue(inbound, {.message = std::get<RpcNotification>(std::move(message)), .ack = std::move(ack)}));
  if (!co_await acknowledged.receive()) co_return fail(dispatcher_stopped());
  co_return {};
}

RpcTask<void> route_until_failure(RpcPeer& peer, MessageInput& input, InboundQueue& inbound) {
  while (!peer.is_closed()) {
    IncomingMessage message = CO_TRY(co_await input.next());
    CO_TRY(co_await route_incoming_message(peer, inbound, std::move(message)));
    co_await async::yield();
  }
  co_return {};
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
