// Which rows, list items, articles and options a viewport scroll brought into view, and which it took away.
#pragma once

#include <cstddef>
#include <optional>

#include "action_effects/observation_record.h"
#include "action_observation/batch_evidence.h"

namespace galvertine::action_observation {

// For the entry at `position`. Nothing unless it is a "scrollViewport" that lies between two snapshots of one document.
std::optional<action_effects::ViewportChange> compare_viewport_content(const BatchEvidence& batch,
                                                                       std::size_t position);

}  // namespace galvertine::action_observation
