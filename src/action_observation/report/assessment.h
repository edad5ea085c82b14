// Judges what one action did to its target and to the page, and whether that is worth reporting.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "action_effects/action_observation.h"
#include "action_observation/batch_evidence.h"
#include "action_observation/report/change_lists.h"

namespace galvertine::action_observation {

struct FinalisedAction {
  // Complete but for its sequence numbers, which the seal gives.
  action_effects::ObservedAction observed;
  // What changed before a click reached the page is not its doing.
  std::vector<action_effects::ObservedChange> pre_arrival_changes;
  // The scroll, if any, is last.
  std::vector<action_effects::ObservedChange> post_arrival_changes;
  // Whether the sealed observation reports the action.
  bool emit_window = false;
};

// For the entry at `position`, whose changes are `window`. `mirror` is the page at the end of the batch.
FinalisedAction assess_action(const BatchEvidence& batch, std::size_t position, std::vector<ChangeItem> window,
                              const DomMirror& mirror);

// Whether the assessment of the entry at `position` can use its `typed_value`.
bool needs_typed_value(const BatchEvidence& batch, std::size_t position);

}  // namespace galvertine::action_observation
