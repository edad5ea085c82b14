// A capture fails when its tab closes or crashes. The SDK may know a successor, and then one more attempt is
// worthwhile.
#pragma once

#include "async/task.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::agent {

// Whether `page` names a live page now. Logs the answer either way.
Task<bool> resolve_live_page(protocol::RpcPeer& peer, const protocol::BridgeReference& page);

}  // namespace galvertine::agent
