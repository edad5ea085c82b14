// Numbers a finalised batch into the observation and the baseline that the service receives.
#pragma once

#include <optional>
#include <string>

#include "action_effects/sealed_observation.h"
#include "action_observation/report/finalised_batch.h"

namespace galvertine::action_observation {

using action_effects::SealedObservation;

struct SealIdentities {
  std::string run_id;
  std::string batch_id;
  std::string baseline_id;
  std::string capture_id;
  std::string document_epoch;
  // For the final state, when the batch ended in another document.
  std::string next_document_epoch;
};

SealIdentities fresh_identities(std::string run_id);

// Nothing when no action is worth reporting. The two records may exceed their wire limits, but can always be fitted.
// One counter numbers the checkpoints and the records:
//
//   baseline_committed, batch_armed,
//   for each action: action_started, records, dispatch (unless it was skipped), records, action_ended,
//   batch_sealed
std::optional<SealedObservation> seal_batch(const FinalisedBatch& batch, const SealIdentities& identities);

}  // namespace galvertine::action_observation
