// Files what changed in the page under the actions of a batch.
//
// The change events say most of it. What they cannot say (inline styles, ticked boxes, chosen options, the content of
// an inserted element) comes from the snapshots. The work is linear in the number of nodes and events.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "action_effects/observation_record.h"
#include "action_observation/batch_evidence.h"

namespace galvertine::action_observation {

struct ChangeItem {
  // Of the event that reported the change; absent when it was found between two snapshots.
  std::optional<std::uint64_t> sequence;
  // Changes are tied to elements by id, because a key passes to another element when a sibling comes or goes.
  BackendNodeId node = 0;
  action_effects::ObservedChange change;
};

using WindowChanges = std::map<ActionRef, std::vector<ChangeItem>>;

struct ChangeLists {
  // Each list holds what the snapshots showed, then what the events reported, in their order.
  WindowChanges windows;
  // How the elements whose attributes or text changed ended up, and how many more of them there were.
  std::vector<ObservedNode> changed_nodes;
  std::uint64_t dropped_nodes = 0;
};

// `mirror` starts as the batch's baseline mirror, and ends as the page at the end of the batch.
ChangeLists build_change_lists(const BatchEvidence& batch, DomMirror& mirror);

}  // namespace galvertine::action_observation
