// Sorts what the SDK sends: replies complete the peer's requests, and the rest is queued for the request loop.
//
// Two streams, each in the order in which the SDK wrote it:
// - The SDK's own messages, its requests and its notifications other than "bridge/event" (such as "runtime/cancel"), go
//   to the request loop as they are read. So a cancel is applied before any request written after it, and neither
//   waits for the bridge's messages that were written before it.
// - What the bridge sends, events and replies, reaches its subscribers and callers one at a time. A reply whose reading
//   takes long (see UnreadResponse) is read on the pool as soon as it has come, and what the bridge wrote after it
//   waits in the park until it has reached its caller: an event written after an answer is never handled before it.
//
// Input is read on while messages wait in the park, so that the SDK's own messages behind them are not held up. Small
// events are kept as the text of their frames until their turn (see UndecodedEvents), so a page that floods events
// while a large answer is read costs little more than the bytes of those events; and those read one after another cross
// to the park, and from there to the request loop, as runs rather than one by one. Only when the park's room
// (kParkedRoom) is taken is no more input read: then the SDK's writes wait in the pipe, nothing is dropped, and reading
// goes on as soon as the park has drained below its room. That is a bound on memory, set far above what a busy page
// makes Chrome write while one large answer is read.
#pragma once

#include <cstddef>
#include <memory>
#include <variant>
#include <vector>

#include "async/channel.h"
#include "async/oneshot.h"
#include "protocol/rpc_peer.h"
#include "protocol/wire/messages.h"
#include "protocol/wire/transport.h"

namespace galvertine::protocol {

// A full queue is a protocol violation, not back-pressure. Besides the SDK's requests, it holds at most one
// notification of each stream at a time.
inline constexpr std::size_t kInboundQueueCapacity = 256;

// How a message waits in the park, and the room it takes of kParkedRoom. One that was built takes several times the
// bytes of its frame; an undecoded event takes those bytes and the note of where they end.
enum class ParkedForm { Built, Undecoded };
inline constexpr std::size_t kParkedRoom = 32 * 1024 * 1024;
inline constexpr std::size_t kBuiltMessageWeight = 4;
inline constexpr std::size_t kBuiltMessageOverhead = 512;

constexpr std::size_t parked_room(std::size_t frame_bytes, ParkedForm form) {
  return form == ParkedForm::Undecoded ? frame_bytes + sizeof(std::size_t)
                                       : kBuiltMessageOverhead + kBuiltMessageWeight * frame_bytes;
}

// "bridge/event" notifications that came one after another, in the order in which they came.
using EventBatch = std::vector<RpcNotification>;

// Small events are handed on in batches of at most this many, and of this many bytes of their frames unless a batch
// holds only one: so that a flood takes few turns of the request loop, and yet a request of the SDK, which the loop
// takes in its turn, waits for the handling of few events, and a queue behind the loop fills no faster than it would
// one event at a time.
inline constexpr std::size_t kMaxBatchEvents = 64;
inline constexpr std::size_t kMaxBatchBytes = 64 * 1024;

struct InboundMessage {
  std::variant<RpcRequest, RpcNotification, EventBatch> message;
  // Nothing more of its stream is handed on until this is sent, once for a whole batch. So an event has been handled
  // before a reply that the SDK wrote after it wakes its caller, and a cancel before a request written after it.
  async::OneshotSender<> ack;
};

using InboundQueue = async::Channel<InboundMessage>;

// Runs until the peer is closed, which it does itself when the input ends or breaks the protocol. Then closes the
// queue. Other tasks run after each request of the SDK, and between the runs of the bridge's messages that the input
// read together.
Task<> read_frames(std::shared_ptr<RpcPeer> peer, std::unique_ptr<MessageInput> input,
                   std::shared_ptr<InboundQueue> inbound);

}  // namespace galvertine::protocol
