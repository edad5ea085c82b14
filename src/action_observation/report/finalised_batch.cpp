#include "action_observation/report/finalised_batch.h"

#include "action_observation/dom/page_text.h"
#include "action_observation/report/change_lists.h"

namespace galvertine::action_observation {
namespace {

using action_effects::BaselineNode;
using action_effects::Coverage;

// The targets count as changed, since a new value is reported with the action and not as a change.
page_settle::NodeSet changed_node_ids(const BatchEvidence& batch, const WindowChanges& windows) {
  page_settle::NodeSet changed;
  for (const auto& [ref, changes] : windows) {
    for (const ChangeItem& item : changes) changed.insert(item.node);
  }
  for (const ObservedActionEntry& entry : batch.entries) {
    const bool sets_value =
        entry.category == ActionCategory::TypeText || entry.category == ActionCategory::SelectOption;
    if (sets_value && entry.target_node_id && entry.starts_in_baseline_document) changed.insert(*entry.target_node_id);
  }
  return changed;
}

BaselineNode describe_baseline_node(const BatchEvidence& batch, const MirrorNode& element) {
  ObservedNode node = describe_element(batch.baseline_mirror, element);
  BaselineNode described{
      .address = node.node_key,
      .node_key = node.node_key,
      .parent_address = std::move(node.parent_key),
      .tag = node.tag.value_or(""),
      .role = std::move(node.role),
      .text = std::move(node.text),
      .attrs = std::move(node.attrs),
  };
  const SnapshotNode* captured = batch.baseline->find(element.id);
  if (!captured) return described;
  described.visible = captured->is_visible();
  if (captured->is_visible()) described.rect = captured->bounds;
  if (!element.is_sensitive && !captured->is_sensitive()) described.value = cut(captured->input_value, kMaxTextUnits);
  const auto note_state = [&](const char* name, std::optional<bool> state) {
    if (state) (*described.attrs)[name] = *state ? "true" : "false";
  };
  if (element.tag == "input") note_state("checked", captured->checked);
  if (element.tag == "option") note_state("selected", captured->selected);
  return described;
}

struct Census {
  std::uint64_t elements = 0;
  // The document of a frame in another process is not in the mirror.
  bool has_unseen_frames = false;
};

Census take_census(const DomMirror& mirror) {
  Census census;
  if (!mirror.document()) return census;
  std::uint64_t frames = 0;
  std::uint64_t frame_documents = 0;
  mirror.walk(*mirror.document(), [&](const MirrorNode& node) {
    census.elements += node.is_element();
    frames += node.tag == "iframe" || node.tag == "frame";
    frame_documents += node.type == NodeType::Document && mirror.parent(node);
    return Walk::Descend;
  });
  census.has_unseen_frames = frames > frame_documents;
  return census;
}

action_effects::Completeness judge_completeness(const BatchEvidence& batch, const Census& census,
                                                std::uint64_t dropped_nodes) {
  const bool has_mirror = batch.baseline_mirror.document() != nullptr;
  action_effects::Completeness completeness{
      .complete =
          !batch.has_lost_events && batch.final_capture && batch.document == DocumentFate::Kept && dropped_nodes == 0,
      .document_replaced = batch.document == DocumentFate::Replaced,
      .dropped_nodes = dropped_nodes,
      .observer_errors = batch.failed_reads,
      .frame_coverage = has_mirror && !census.has_unseen_frames ? Coverage::Complete : Coverage::Partial,
      .shadow_coverage = has_mirror ? Coverage::Complete : Coverage::Partial,
  };
  if (dropped_nodes > 0) completeness.overflow_reason = "node_limit";
  return completeness;
}

// The last action that succeeded is taken to have caused the navigation, even if it shows no other effect.
void mark_navigation(std::vector<FinalisedAction>& actions) {
  for (auto action = actions.rbegin(); action != actions.rend(); ++action) {
    if (action->observed.status != action_effects::ActionStatus::Executed) continue;
    action->emit_window = true;
    return;
  }
}

}  // namespace

FinalisedBatch conclude_batch(BatchEvidence batch) {
  const Census census = take_census(batch.baseline_mirror);
  // The events are replayed on the baseline's mirror itself, which is brought back to describe the changed elements
  // as they were.
  DomMirror& mirror = batch.baseline_mirror;
  mirror.keep_journal();
  ChangeLists lists = build_change_lists(batch, mirror);

  FinalisedBatch finalised{
      .decision_id = batch.decision_id,
      .begin_url = batch.begin_url,
      .final_url = batch.final_url,
      .final_scroll = batch.final_capture ? batch.final_capture->window_scroll() : ScrollPoint(),
      .final_nodes = std::move(lists.changed_nodes),
      .baseline_element_count = census.elements,
      .completeness = judge_completeness(batch, census, lists.dropped_nodes),
  };
  const page_settle::NodeSet changed = changed_node_ids(batch, lists.windows);
  for (std::size_t at = 0; at < batch.entries.size(); ++at) {
    finalised.actions.push_back(assess_action(batch, at, std::move(lists.windows[batch.entries[at].ref]), mirror));
  }
  if (batch.final_url != batch.begin_url || batch.document == DocumentFate::Replaced) {
    mark_navigation(finalised.actions);
  }

  mirror.rewind();
  for (const BackendNodeId id : changed) {
    const MirrorNode* node = batch.baseline_mirror.find(id);
    if (node && node->is_element()) finalised.baseline_nodes.push_back(describe_baseline_node(batch, *node));
  }
  return finalised;
}

}  // namespace galvertine::action_observation
