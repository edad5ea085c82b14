// What all generations of one runtime share. The table owns it.
#pragma once

#include <cstdint>

#include "event_router/bridge_event_router.h"
#include "protocol/rpc_peer.h"

namespace galvertine::managed_browser {

struct BrowserServices {
  protocol::RpcPeer& peer;
  event_router::BridgeEventRouter& router;
  std::uint64_t next_subscription_number = 1;
};

}  // namespace galvertine::managed_browser
