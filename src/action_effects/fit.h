// Shrinks an observation and its baseline to their wire limits. A record that fits is left untouched and gives no
// report, so fitting twice changes nothing. A record that was shrunk says that it is incomplete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "action_effects/action_observation.h"
#include "action_effects/comparison_baseline.h"
#include "base/result.h"

namespace galvertine::action_effects {

struct ObservationFitReport {
  std::uint64_t original_bytes = 0;
  std::uint64_t wire_bytes = 0;
  std::uint64_t dropped_records = 0;
  std::uint64_t dropped_nodes = 0;
  std::uint64_t compacted_action_details = 0;
};

// Drops as little as it can, latest first, of: the children of nodes, then final nodes, then records, then the target
// states and error texts of actions. Actions and checkpoints stay; it fails when they, the ids and the URLs are too
// large alone.
Result<std::optional<ObservationFitReport>, std::string> fit_action_observation(ActionObservation& observation);

struct BaselineFitReport {
  std::uint64_t original_bytes = 0;
  std::uint64_t wire_bytes = 0;
  std::uint64_t dropped_nodes = 0;
  std::uint64_t dropped_ambient_signatures = 0;
};

// Drops nodes and then ambient signatures, largest first and among equals the later one, and brings the coverage up to
// date. The baseline is valid afterwards, or the failure is that of `validate_comparison_baseline`.
Result<std::optional<BaselineFitReport>, std::string> fit_comparison_baseline(ComparisonBaselineV1& baseline);

}  // namespace galvertine::action_effects
