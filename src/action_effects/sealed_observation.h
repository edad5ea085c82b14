// What a decision request says about the batch before it.
#pragma once

#include "action_effects/action_observation.h"
#include "action_effects/comparison_baseline.h"

namespace galvertine::action_effects {

// The two records must name the same baseline.
struct SealedObservation {
  ActionObservation observation;
  ComparisonBaselineV1 baseline;
};

}  // namespace galvertine::action_effects
