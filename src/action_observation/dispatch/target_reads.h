// What is read from the page around an action, by the action's category. A read that fails leaves its field of the
// entry absent; none changes whether or how the action runs.
#pragma once

#include "action_observation/dispatch/observed_batch.h"

namespace galvertine::action_observation {

// Finds what the action is about to touch, and how that looks.
Task<> read_before_dispatch(ObservedBatch& batch, ObservedActionEntry& entry);

// Once the page has settled after the action.
Task<> read_after_dispatch(ObservedBatch& batch, ObservedActionEntry& entry);

// At the end of the batch, which may show more of what its last action did.
Task<> read_after_last_action(ObservedBatch& batch, ObservedActionEntry& entry);

// For an action after which the page is another document: its target is gone, and its node id may now name any node.
void note_target_lost(ObservedActionEntry& entry);

}  // namespace galvertine::action_observation
