// Everything that is gathered about one batch of actions. It is plain data: the reads around each action fill it in,
// and the report is made from it without another look at the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "action_effects/action_observation.h"
#include "action_observation/dom/dom_mirror.h"
#include "action_observation/dom/node_description.h"
#include "action_observation/dom/page_snapshot.h"
#include "action_observation/dom/target_state.h"
#include "actions/execution_action.h"

namespace galvertine::action_observation {

using ActionRef = std::uint64_t;

// Decides what is read around an action.
enum class ActionCategory { Click, TypeText, Drag, Scroll, SelectOption, Navigation };

struct ObservedActionEntry {
  ActionRef ref = 0;
  std::string kind;
  ActionCategory category = ActionCategory::Navigation;
  // Empty for a scroll of the window.
  std::string selector;
  std::optional<std::string> input_label;
  std::optional<std::string> scroll_container_text;

  // False once an earlier action has led to another document, whose node ids mean something else.
  bool starts_in_baseline_document = true;
  bool has_left_document = false;
  // The page just before the action, in a batch that takes such snapshots.
  std::shared_ptr<const PageSnapshot> snapshot;

  // For typing, the target is the element that has the focus afterwards.
  std::optional<BackendNodeId> target_node_id;
  std::optional<std::string> target_node_key;
  TargetBoundary target_boundary;
  std::optional<TargetNodeState> target_before;
  std::optional<TargetNodeState> target_after;
  std::optional<TargetRelationships> target_relationships;
  std::optional<action_effects::TargetIdentity> target_identity;
  // The node at the point where a click would land.
  std::optional<BackendNodeId> hit_node_id;
  // The target's value as the page gives it, for elements of which a snapshot has none.
  std::optional<std::string> typed_value;

  std::optional<ScrollPoint> scroll_before;
  std::optional<ScrollPoint> scroll_after;
  std::optional<BackendNodeId> scroll_container_node_id;

  action_effects::ActionSettle settle;
  // Absent when the action was not executed.
  std::optional<bool> succeeded;
  std::optional<std::string> execution_error;
  std::optional<std::string> skip_reason;
  // The number of the last change event before a click was sent.
  std::optional<std::uint64_t> arrival_sequence;

  bool is_pointer_action() const { return category == ActionCategory::Click || category == ActionCategory::Drag; }
  bool scrolls_viewport() const { return kind == "scrollViewport"; }
};

// One entry for each action that can be observed: a browser action that names its element, if it needs one.
std::vector<ObservedActionEntry> make_entries(std::span<const actions::BatchAction> batch);

struct PendingChangeEvent {
  ActionRef action_ref = 0;
  ChangeLogEvent event;
};

struct Viewport {
  double width = 0;
  double height = 0;
};

// What became of the document in which the batch began.
enum class DocumentFate { Kept, Replaced, Unknown };

struct SnapshotInterval {
  const PageSnapshot& before;
  const PageSnapshot& after;
};

struct BatchEvidence {
  std::string decision_id;
  std::vector<ObservedActionEntry> entries;
  // The last action that was prepared for dispatch.
  std::optional<ActionRef> current_action;
  std::vector<PendingChangeEvent> events;

  std::string begin_url;
  std::shared_ptr<const PageSnapshot> baseline;
  DomMirror baseline_mirror;

  std::string final_url;
  std::shared_ptr<const PageSnapshot> final_capture;
  std::optional<Viewport> viewport;

  DocumentFate document = DocumentFate::Kept;
  bool has_lost_events = false;
  std::uint64_t failed_reads = 0;

  ObservedActionEntry* find(ActionRef ref);

  // A single action lies between the baseline and the final capture, and a long batch does without.
  bool takes_action_snapshots() const;

  // The final capture, unless its node ids may belong to another document: they start again in a new process.
  const PageSnapshot* comparable_capture() const;

  // The page before and after the entry at `position`, when every entry has such a pair.
  std::optional<SnapshotInterval> interval(std::size_t position) const;

  bool is_targeted_again(std::size_t position) const;
};

}  // namespace galvertine::action_observation
