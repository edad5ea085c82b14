// A batch of actions while it is watched. Destroying it, finished or not, frees all that it holds in the SDK.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "action_observation/batch_evidence.h"
#include "action_observation/shadow/change_subscriptions.h"
#include "action_observation/shadow/shadow_session.h"

namespace galvertine::action_observation {

struct ObservedBatch {
  ObservedBatch(ShadowCdpSession opened, event_router::BridgeEventRouter& router)
      : session(std::move(opened)), changes(session.peer(), router) {}

  // Applies the event to the dispatch mirror, and keeps it for the report.
  void file_event(ActionRef ref, ChangeLogEvent event);
  // Files every event that has arrived.
  void drain_pending_change_log(ActionRef ref);
  // Frees the dispatch mirror off the loop, once the batch has made its last read of it. The events filed afterwards
  // are still kept for the report.
  Task<> let_go_of_dispatch_mirror();

  // Whether the page has come to another document since the last check.
  Task<bool> check_for_new_document();

  ShadowCdpSession session;
  ChangeSubscriptions changes;
  BatchEvidence evidence;

  // The page as of the last event filed, until it is let go of; empty after that.
  DomMirror dispatch_mirror;
  std::optional<std::string> loader_id;
  // Once set, no action of the batch counts as settled.
  bool generations_unavailable = false;
};

}  // namespace galvertine::action_observation
