#include "action_effects/action_observation.h"

#include <algorithm>
#include <functional>
#include <set>

#include "json/record.h"

namespace galvertine::action_effects {
namespace {

constexpr auto kCheckpointKind = json::words<CheckpointKind>({
    {"baseline_committed", CheckpointKind::BaselineCommitted},
    {"batch_armed", CheckpointKind::BatchArmed},
    {"action_started", CheckpointKind::ActionStarted},
    {"dispatch", CheckpointKind::Dispatch},
    {"action_ended", CheckpointKind::ActionEnded},
    {"batch_sealed", CheckpointKind::BatchSealed},
});
constexpr auto kActionStatus = json::words<ActionStatus>({
    {"executed", ActionStatus::Executed},
    {"failed", ActionStatus::Failed},
    {"skipped", ActionStatus::Skipped},
});
constexpr auto kCoverage = json::words<Coverage>({{"complete", Coverage::Complete}, {"partial", Coverage::Partial}});

bool has_empty_id(const ActionObservation& observation) {
  return observation.run_id.empty() || observation.decision_id.empty() || observation.batch_id.empty() ||
         observation.baseline_id.empty() || observation.baseline.capture_id.empty() ||
         observation.baseline.document_epoch.empty();
}

template <class Entry>
bool sequences_rise(const std::vector<Entry>& entries) {
  return std::ranges::adjacent_find(entries, std::greater_equal(), &Entry::sequence) == entries.end();
}

bool window_is_ordered(const ObservedAction& action) {
  const std::uint64_t dispatch = action.dispatch_sequence.value_or(action.start_sequence);
  return action.start_sequence <= dispatch && dispatch <= action.end_sequence;
}

bool action_references_are_known(const ActionObservation& observation) {
  std::set<std::uint64_t> known;
  for (const ObservedAction& action : observation.actions) known.insert(action.ref);
  const auto is_known = [&](const auto& entry) { return !entry.action_ref || known.contains(*entry.action_ref); };
  return std::ranges::all_of(observation.checkpoints, is_known) && std::ranges::all_of(observation.records, is_known);
}

}  // namespace

Result<void, std::string> validate_action_observation(const ActionObservation& observation) {
  if (observation.version != kObservationVersion) return fail("action observation version must be 1");
  if (has_empty_id(observation)) return fail("action observation identities must not be empty");
  if (!sequences_rise(observation.checkpoints) || !sequences_rise(observation.records) ||
      !std::ranges::all_of(observation.actions, window_is_ordered)) {
    return fail("action observation sequences must rise");
  }
  if (!action_references_are_known(observation)) return fail("action observation refers to an unknown action");
  if (json::serialized_size(observation) > kMaxObservationBytes) return fail("action observation exceeds 128 KiB");
  return {};
}

void write_json(json::Writer& writer, const ActionObservation& observation) {
  writer.begin_object()
      .member("version", observation.version)
      .member("runId", observation.run_id)
      .member("decisionId", observation.decision_id)
      .member("batchId", observation.batch_id)
      .member("baselineId", observation.baseline_id)
      .member("baseline", observation.baseline)
      .member("checkpoints", observation.checkpoints)
      .member("actions", observation.actions)
      .member("records", observation.records);
  if (!observation.final_nodes.empty()) writer.member("finalNodes", observation.final_nodes);
  writer.member("final", observation.final_state)
      .member("completeness", observation.completeness)
      .optional_member("memory", observation.memory)
      .end_object();
}

void write_json(json::Writer& writer, const SnapshotReference& reference) {
  writer.begin_object()
      .member("captureId", reference.capture_id)
      .member("documentEpoch", reference.document_epoch)
      .member("url", reference.url)
      .end_object();
}

void write_json(json::Writer& writer, const Checkpoint& checkpoint) {
  writer.begin_object()
      .member("sequence", checkpoint.sequence)
      .member("kind", kCheckpointKind.name(checkpoint.kind))
      .optional_member("actionRef", checkpoint.action_ref)
      .end_object();
}

void write_json(json::Writer& writer, const ActionExecution& execution) {
  writer.begin_object()
      .member("success", execution.success)
      .optional_member("errorCode", execution.error_code)
      .optional_member("safeError", execution.safe_error)
      .end_object();
}

void write_json(json::Writer& writer, const ActionSettle& settle) {
  writer.begin_object()
      .member("quietMs", settle.quiet_ms)
      .member("totalWaitMs", settle.total_wait_ms)
      .member("quietAchieved", settle.quiet_achieved)
      .end_object();
}

void write_json(json::Writer& writer, const TargetIdentity& identity) {
  writer.begin_object()
      .member("originalConnectedAfter", identity.original_connected_after)
      .member("resolvedAfterFound", identity.resolved_after_found)
      .optional_member("resolvedAfterIsOriginal", identity.resolved_after_is_original)
      .end_object();
}

void write_json(json::Writer& writer, const ObservedAction& action) {
  writer.begin_object()
      .member("ref", action.ref)
      .member("kind", action.kind)
      .member("status", kActionStatus.name(action.status))
      .member("startSequence", action.start_sequence)
      .optional_member("dispatchSequence", action.dispatch_sequence)
      .member("endSequence", action.end_sequence)
      .member("execution", action.execution)
      .member("settle", action.settle)
      .optional_member("targetBefore", action.target_before)
      .optional_member("targetAfter", action.target_after)
      .optional_member("targetIdentity", action.target_identity)
      .optional_member("targetClosedShadowBoundaryNodeKey", action.target_closed_shadow_boundary_node_key)
      .member("actualEvents", json::Array())
      .end_object();
}

void write_json(json::Writer& writer, const ObservationFinalState& state) {
  const json::Object no_selection{{"anchorNodeKey", nullptr}, {"focusNodeKey", nullptr}, {"text", nullptr}};
  writer.begin_object()
      .optional_member("captureId", state.capture_id)
      .member("documentEpoch", state.document_epoch)
      .member("url", state.url)
      .optional_member("focusNodeKey", state.focus_node_key)
      .member("selection", no_selection)
      .member("scroll", state.scroll)
      .member("cssomGeneration", 0)
      .member("listenerGeneration", 0)
      .member("frames", json::Array())
      .end_object();
}

void write_json(json::Writer& writer, const Completeness& completeness) {
  writer.begin_object()
      .member("complete", completeness.complete)
      .member("documentReplaced", completeness.document_replaced)
      .member("droppedRecords", completeness.dropped_records)
      .member("droppedNodes", completeness.dropped_nodes)
      .member("observerErrors", completeness.observer_errors)
      .member("frameCoverage", kCoverage.name(completeness.frame_coverage))
      .member("shadowCoverage", kCoverage.name(completeness.shadow_coverage))
      .optional_member("overflowReason", completeness.overflow_reason)
      .end_object();
}

}  // namespace galvertine::action_effects
