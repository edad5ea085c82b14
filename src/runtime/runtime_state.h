// What the request loop and every request share. It outlives them all.
#pragma once

#include <memory>
#include <utility>

#include "async/task.h"
#include "event_router/bridge_event_router.h"
#include "managed_browser/managed_browser_table.h"
#include "protocol/rpc_peer.h"
#include "runtime/requests/request_tracker.h"
#include "runtime/session.h"

namespace galvertine::runtime {

struct RuntimeState {
  explicit RuntimeState(std::shared_ptr<protocol::RpcPeer> connection) : peer(std::move(connection)) {}

  const std::shared_ptr<protocol::RpcPeer> peer;
  event_router::BridgeEventRouter event_router;
  managed_browser::ManagedBrowserTable browsers{*peer, event_router};
  SessionTable sessions;
  RequestTracker requests;
};

// Ends a session that has left the table and releases its managed browser, once the method that is working on it has
// finished.
Task<> close_session(RuntimeState& state, std::shared_ptr<Session> session);

// Closes the sessions that exist now, one after the other.
Task<> close_all_sessions(RuntimeState& state);

}  // namespace galvertine::runtime
