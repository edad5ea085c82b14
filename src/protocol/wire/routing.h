// Sorts what the SDK sends: replies complete the peer's requests, and the rest is queued for the request loop.
#pragma once

#include <cstddef>
#include <memory>
#include <variant>

#include "async/channel.h"
#include "async/oneshot.h"
#include "protocol/rpc_peer.h"
#include "protocol/wire/messages.h"
#include "protocol/wire/transport.h"

namespace galvertine::protocol {

// A full queue is a protocol violation, not back-pressure.
inline constexpr std::size_t kInboundQueueCapacity = 256;

struct InboundMessage {
  std::variant<RpcRequest, RpcNotification> message;
  // Nothing is routed after a notification until this is sent, but for the SDK's requests behind one that waits for
  // answers still being read. So an event has been handled before a reply that the SDK wrote after it wakes its caller.
  async::OneshotSender<> ack;
};

using InboundQueue = async::Channel<InboundMessage>;

// Runs until the peer is closed, which it does itself when the input ends or breaks the protocol. Then closes the
// queue. Other tasks run between any two messages.
Task<> read_frames(std::shared_ptr<RpcPeer> peer, std::unique_ptr<MessageInput> input,
                   std::shared_ptr<InboundQueue> inbound);

}  // namespace galvertine::protocol
