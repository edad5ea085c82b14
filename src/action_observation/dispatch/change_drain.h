// Takes the change events that have arrived, and tells those that may concern an action's target from the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "action_observation/dispatch/observed_batch.h"

namespace galvertine::action_observation {

struct TargetArea {
  // Of the target and of the elements that it is tied to.
  std::vector<std::string> keys;
  std::optional<Rect> rect;
};

TargetArea collect_target_keys(const ObservedActionEntry& entry);

// Files the queued events under `ref`, without waiting for more. Answers how many are relevant: about the target, an
// ancestor, a descendant or a node near it, or impossible to place. Those left at the deadline stay queued, and count
// as one.
Task<std::uint64_t> drain_change_log(ObservedBatch& batch, ActionRef ref, const TargetArea& target,
                                     base::Instant deadline);

}  // namespace galvertine::action_observation
