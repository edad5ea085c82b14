// The conclusions drawn from a batch's evidence, ready to be sealed. They hold no secret.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "action_effects/action_observation.h"
#include "action_effects/comparison_baseline.h"
#include "action_observation/batch_evidence.h"
#include "action_observation/report/assessment.h"

namespace galvertine::action_observation {

struct FinalisedBatch {
  std::string decision_id;
  std::string begin_url;
  std::string final_url;
  ScrollPoint final_scroll;
  std::vector<FinalisedAction> actions;
  // The changed elements as they ended up.
  std::vector<ObservedNode> final_nodes;
  // Those of them that were there at the start, as they were then, and how many elements the page had.
  std::vector<action_effects::BaselineNode> baseline_nodes;
  std::uint64_t baseline_element_count = 0;
  action_effects::Completeness completeness;
};

// Touches nothing but its argument, so it may run on the pool. The events are replayed on the baseline's mirror, so
// the evidence is taken rather than copied where it is not needed afterwards.
FinalisedBatch conclude_batch(BatchEvidence batch);

}  // namespace galvertine::action_observation
