// What a decision request says about the batch before it.
#pragma once

#include "action_effects/action_observation.h"
#include "action_effects/comparison_baseline.h"

namespace galvertine::action_observation {

// Neither is fitted to its wire limit yet, and both can be.
struct SealedObservation {
  action_effects::ActionObservation observation;
  action_effects::ComparisonBaselineV1 baseline;
};

}  // namespace galvertine::action_observation
