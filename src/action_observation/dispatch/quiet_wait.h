// The short wait after an action, for the page to stop changing around its target.
#pragma once

#include "action_observation/dispatch/observed_batch.h"
#include "page_settle/settlement_coordinator.h"

namespace galvertine::action_observation {

// Ends when the page has been quiet for 500 ms and two frames, or else after 1.5 s. Quiet means no relevant change
// event, no style sheet or listener change, and nothing going on that `coordinator` knows of. Without a coordinator
// the page is never taken to be quiet. The events of the wait are filed under the action.
Task<action_effects::ActionSettle> wait_for_quiet(ObservedBatch& batch, const ObservedActionEntry& entry,
                                                  const page_settle::SettlementCoordinator* coordinator);

}  // namespace galvertine::action_observation
