// Sorts what the SDK sends: replies complete the peer's requests, and the rest is queued for the request loop.
//
// Two streams, each in the order in which the SDK wrote it:
// - The SDK's own messages, its requests and its notifications other than "bridge/event" (such as "runtime/cancel"), go
//   to the request loop as they are read. So a cancel is applied before any request written after it.
// - What the bridge sends, events and replies, reaches its subscribers and callers one at a time. A reply whose reading
//   takes long (see UnreadResponse) is read on the pool as soon as it has come, and what the bridge wrote after it
//   waits in the park until it has reached its caller: an event written after an answer is never handled before it.
//
// The park holds at most kParkedMessages messages and kParkedBytes bytes of their frames; the answers in reading do not
// count, as only the runtime's own requests bring them. While it is full, no more input is read: the SDK's writes wait
// in the pipe, and nothing is dropped. It drains as the answers ahead of it are read and as the request loop takes what
// it hands on, and reading goes on as soon as it has room. Reading cannot skip ahead to the requests behind a full
// park, since they lie behind what it cannot hold, so those wait for it too; the bounds are set far above what a busy
// page makes Chrome write while one large answer is read, so that a request such as "runtime/hello" is answered at
// once.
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

// A full queue is a protocol violation, not back-pressure. Besides the SDK's requests, it holds at most one
// notification of each stream at a time.
inline constexpr std::size_t kInboundQueueCapacity = 256;

// Small events take several times the room of their frames once parsed, so their number is bounded too.
inline constexpr std::size_t kParkedMessages = 64 * 1024;
inline constexpr std::size_t kParkedBytes = 16 * 1024 * 1024;

struct InboundMessage {
  std::variant<RpcRequest, RpcNotification> message;
  // Nothing more of its stream is handed on until this is sent. So an event has been handled before a reply that the
  // SDK wrote after it wakes its caller, and a cancel before a request written after it.
  async::OneshotSender<> ack;
};

using InboundQueue = async::Channel<InboundMessage>;

// Runs until the peer is closed, which it does itself when the input ends or breaks the protocol. Then closes the
// queue. Other tasks run between any two messages.
Task<> read_frames(std::shared_ptr<RpcPeer> peer, std::unique_ptr<MessageInput> input,
                   std::shared_ptr<InboundQueue> inbound);

}  // namespace galvertine::protocol
