// The sealed account of what one batch of actions did to the page, as the next decision request carries it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "action_effects/memory_effect.h"
#include "action_effects/observation_record.h"
#include "base/result.h"

namespace galvertine::action_effects {

inline constexpr std::uint8_t kObservationVersion = 1;
inline constexpr std::uint64_t kMaxObservationBytes = 128 * 1024;

// The capture that a batch started from.
struct SnapshotReference {
  std::string capture_id;
  std::string document_epoch;
  std::string url;
};

enum class CheckpointKind { BaselineCommitted, BatchArmed, ActionStarted, Dispatch, ActionEnded, BatchSealed };

struct Checkpoint {
  std::uint64_t sequence = 0;
  CheckpointKind kind = CheckpointKind::BaselineCommitted;
  std::optional<std::uint64_t> action_ref;
};

enum class ActionStatus { Executed, Failed, Skipped };

struct ActionExecution {
  bool success = false;
  std::optional<std::string> error_code;
  std::optional<std::string> safe_error;
};

struct ActionSettle {
  double quiet_ms = 0;
  double total_wait_ms = 0;
  bool quiet_achieved = false;
};

struct TargetIdentity {
  bool original_connected_after = false;
  bool resolved_after_found = false;
  std::optional<bool> resolved_after_is_original;
};

struct ObservedAction {
  std::uint64_t ref = 0;
  std::string kind;
  ActionStatus status = ActionStatus::Executed;
  std::uint64_t start_sequence = 0;
  std::optional<std::uint64_t> dispatch_sequence;
  std::uint64_t end_sequence = 0;
  ActionExecution execution;
  ActionSettle settle;
  std::optional<ObservedTargetState> target_before;
  std::optional<ObservedTargetState> target_after;
  std::optional<TargetIdentity> target_identity;
  std::optional<std::string> target_closed_shadow_boundary_node_key;
};

struct ObservationFinalState {
  std::optional<std::string> capture_id;
  std::string document_epoch;
  std::string url;
  std::optional<std::string> focus_node_key;
  ScrollPoint scroll;
};

enum class Coverage { Complete, Partial };

struct Completeness {
  bool complete = true;
  bool document_replaced = false;
  std::uint64_t dropped_records = 0;
  std::uint64_t dropped_nodes = 0;
  std::uint64_t observer_errors = 0;
  Coverage frame_coverage = Coverage::Complete;
  Coverage shadow_coverage = Coverage::Complete;
  std::optional<std::string> overflow_reason;
};

struct ActionObservation {
  std::uint8_t version = kObservationVersion;
  std::string run_id;
  std::string decision_id;
  std::string batch_id;
  std::string baseline_id;
  SnapshotReference baseline;
  std::vector<Checkpoint> checkpoints;
  std::vector<ObservedAction> actions;
  std::vector<ObservationRecord> records;
  std::vector<ObservedNode> final_nodes;
  ObservationFinalState final_state;
  Completeness completeness;
  // What a retrieve exchange of the batch added to the service's memory.
  std::optional<MemoryEffectV1> memory;
};

// Checks the version, that no id is empty, that sequences rise, that every action reference is known, and the size.
Result<void, std::string> validate_action_observation(const ActionObservation& observation);

// The form sent to the service. The members that it requires and that nothing here measures ("actualEvents", and the
// final state's "selection", generations and "frames") are written empty.
void write_json(json::Writer& writer, const ActionObservation& observation);
void write_json(json::Writer& writer, const SnapshotReference& reference);
void write_json(json::Writer& writer, const Checkpoint& checkpoint);
void write_json(json::Writer& writer, const ActionExecution& execution);
void write_json(json::Writer& writer, const ActionSettle& settle);
void write_json(json::Writer& writer, const TargetIdentity& identity);
void write_json(json::Writer& writer, const ObservedAction& action);
void write_json(json::Writer& writer, const ObservationFinalState& state);
void write_json(json::Writer& writer, const Completeness& completeness);

}  // namespace galvertine::action_effects
