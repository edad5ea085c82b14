// The subscriptions through which a shadow session's DOM and CSS events reach a batch's change log. However the batch
// ends, they go with it: the routes at once, and the SDK's side in the background.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "action_observation/shadow/shadow_session.h"
#include "event_router/bridge_event_router.h"
#include "event_router/change_log.h"

namespace galvertine::action_observation {

class ChangeSubscriptions {
 public:
  ChangeSubscriptions(protocol::RpcPeer& peer, event_router::BridgeEventRouter& router);
  ChangeSubscriptions(const ChangeSubscriptions&) = delete;
  ChangeSubscriptions& operator=(const ChangeSubscriptions&) = delete;
  ~ChangeSubscriptions();

  // An event that cannot be subscribed to sets the log's loss flag, and the others are still heard.
  Task<> subscribe(const protocol::BridgeReference& session);
  Task<> close();

  event_router::ChangeLog& log() { return ends_.log; }

 private:
  void abandon(const std::string& id);

  std::shared_ptr<protocol::RpcPeer> peer_;
  event_router::BridgeEventRouter& router_;
  event_router::ChangeLogEnds ends_;
  std::deque<std::string> ids_;
};

}  // namespace galvertine::action_observation
