#include "action_observation/report/seal.h"

#include "base/ids.h"
#include "base/text.h"

namespace galvertine::action_observation {
namespace {

using action_effects::ActionObservation;
using action_effects::CheckpointKind;
using action_effects::ObservedChange;

// Fitting an observation to the wire shortens neither its URLs nor its list of actions, so they are bounded here.
constexpr std::size_t kMaxUrlBytes = 4096;
constexpr std::uint64_t kMaxBytesOfBareActions = 64 * 1024;
// An upper bound for an action without its details, together with its three checkpoints.
constexpr std::uint64_t kBareActionBytes = 768;

class Timeline {
 public:
  explicit Timeline(ActionObservation& observation) : observation_(observation) {}

  std::uint64_t checkpoint(CheckpointKind kind, std::optional<ActionRef> ref = std::nullopt) {
    observation_.checkpoints.push_back({++sequence_, kind, ref});
    return sequence_;
  }

  void add_window(const FinalisedAction& finalised) {
    action_effects::ObservedAction action = finalised.observed;
    action.start_sequence = checkpoint(CheckpointKind::ActionStarted, action.ref);
    add_records(finalised.pre_arrival_changes, action.ref);
    if (action.status != action_effects::ActionStatus::Skipped) {
      action.dispatch_sequence = checkpoint(CheckpointKind::Dispatch, action.ref);
    }
    add_records(finalised.post_arrival_changes, action.ref);
    action.end_sequence = checkpoint(CheckpointKind::ActionEnded, action.ref);
    observation_.actions.push_back(std::move(action));
  }

 private:
  void add_records(const std::vector<ObservedChange>& changes, ActionRef ref) {
    for (const ObservedChange& change : changes) {
      observation_.records.push_back(
          {.sequence = ++sequence_, .phase = action_effects::RecordPhase::Action, .action_ref = ref, .change = change});
    }
  }

  ActionObservation& observation_;
  std::uint64_t sequence_ = 0;
};

void write_timeline(ActionObservation& observation, const std::vector<FinalisedAction>& actions) {
  Timeline timeline(observation);
  timeline.checkpoint(CheckpointKind::BaselineCommitted);
  timeline.checkpoint(CheckpointKind::BatchArmed);
  std::uint64_t bare_bytes = 0;
  for (const FinalisedAction& action : actions) {
    if (!action.emit_window) continue;
    bare_bytes += kBareActionBytes + json::serialized_size(action.observed.target_closed_shadow_boundary_node_key);
    if (bare_bytes <= kMaxBytesOfBareActions) {
      timeline.add_window(action);
      continue;
    }
    observation.completeness.complete = false;
    observation.completeness.overflow_reason = "action_limit";
    observation.completeness.dropped_records += action.pre_arrival_changes.size() + action.post_arrival_changes.size();
  }
  timeline.checkpoint(CheckpointKind::BatchSealed);
}

// Known only when the last action that was dispatched left the focus on its target.
std::optional<std::string> focus_node_key(const std::vector<FinalisedAction>& actions) {
  for (auto action = actions.rbegin(); action != actions.rend(); ++action) {
    if (action->observed.status == action_effects::ActionStatus::Skipped) continue;
    const auto& after = action->observed.target_after;
    return after && after->focused == true ? std::optional(after->node_key) : std::nullopt;
  }
  return std::nullopt;
}

action_effects::ComparisonBaselineV1 make_baseline(const FinalisedBatch& batch, const ActionObservation& observation) {
  const auto element_count = static_cast<double>(batch.baseline_element_count);
  return {
      .baseline_id = observation.baseline_id,
      .capture_id = observation.baseline.capture_id,
      .document_epoch = observation.baseline.document_epoch,
      .url = observation.baseline.url,
      .nodes = batch.baseline_nodes,
      .node_count = batch.baseline_element_count,
      .coverage = element_count > 0 ? static_cast<double>(batch.baseline_nodes.size()) / element_count : 0,
      .complete = observation.completeness.complete,
  };
}

}  // namespace

SealIdentities fresh_identities(std::string run_id) {
  return {
      .run_id = std::move(run_id),
      .batch_id = "v2batch:" + base::random_uuid(),
      .baseline_id = "v2base:" + base::random_uuid(),
      .capture_id = "v2cap:" + base::random_uuid(),
      .document_epoch = "v2ep:" + base::random_uuid(),
      .next_document_epoch = "v2ep:" + base::random_uuid(),
  };
}

std::optional<SealedObservation> seal_batch(const FinalisedBatch& batch, const SealIdentities& identities) {
  const bool is_replaced = batch.completeness.document_replaced;
  ActionObservation observation{
      .run_id = identities.run_id,
      .decision_id = batch.decision_id,
      .batch_id = identities.batch_id,
      .baseline_id = identities.baseline_id,
      .baseline = {identities.capture_id, identities.document_epoch,
                   std::string(base::cut_bytes(batch.begin_url, kMaxUrlBytes))},
      .final_nodes = batch.final_nodes,
      .final_state = {.document_epoch = is_replaced ? identities.next_document_epoch : identities.document_epoch,
                      .url = std::string(base::cut_bytes(batch.final_url, kMaxUrlBytes)),
                      .focus_node_key = focus_node_key(batch.actions),
                      .scroll = batch.final_scroll},
      .completeness = batch.completeness,
  };
  write_timeline(observation, batch.actions);
  if (observation.actions.empty()) return std::nullopt;
  auto baseline = make_baseline(batch, observation);
  return SealedObservation{std::move(observation), std::move(baseline)};
}

}  // namespace galvertine::action_observation
