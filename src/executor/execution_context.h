// What an operation lends to each of its actions, and the little that the executor remembers between them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/point.h"
#include "event_router/event_sequence.h"
#include "executor/perceived_places.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::executor {

struct ExecutionContext {
  protocol::RpcPeer& peer;
  // Borrowed: the executor never releases it.
  protocol::BridgeReference page;
  std::string container_symbol;
  // Of the perception that the actions were decided on; none when there was none.
  const PerceivedPlaces* places = nullptr;
  // For the action's own target, the row that it is held to in place of the one perceived; none for most actions.
  std::optional<RowReadAgain> row_read_again;

  // When there is a source, a click notes its reading just before the press, which tells the changes that the approach
  // caused from those of the click itself. The executor only ever fills the slot; the caller empties it.
  const event_router::EventSequence* arrival_source = nullptr;
  std::optional<std::uint64_t> dispatch_arrival;

  // Where the mouse was last left, in viewport pixels.
  base::Point pointer_position = {640, 400};

  void mark_dispatch_arrival() {
    if (arrival_source != nullptr) dispatch_arrival = arrival_source->current();
  }
};

}  // namespace galvertine::executor
