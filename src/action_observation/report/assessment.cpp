#include "action_observation/report/assessment.h"

#include <algorithm>
#include <cmath>

#include "action_observation/dom/page_text.h"
#include "action_observation/log_target.h"
#include "action_observation/report/viewport_content.h"
#include "base/numbers.h"
#include "base/text.h"
#include "logging/log.h"

namespace galvertine::action_observation {
namespace {

using action_effects::ActionStatus;
using action_effects::ObservedTargetState;

constexpr double kMinMovementPx = 0.5;
constexpr std::size_t kMaxErrorUnits = 1024;
constexpr auto kStateAttributes = std::to_array<std::string_view>(
    {"aria-expanded", "aria-selected", "aria-checked", "aria-pressed", "aria-current", "aria-disabled", "aria-hidden",
     "expanded", "checked", "selected", "disabled", "open", "hidden"});
constexpr auto kAncestorStates =
    std::to_array<std::string_view>({"open", "expanded", "aria-checked", "aria-pressed", "aria-expanded",
                                     "aria-selected", "aria-valuenow", "aria-valuetext"});

// The attributes of a state are missing after a failed read, so the snapshots are asked too.
bool is_sensitive_target(const BatchEvidence& batch, const ObservedActionEntry& entry, BackendNodeId id) {
  const auto in_state = [&](const std::optional<TargetNodeState>& state) {
    return state && state->id == id && is_sensitive_input(state->attrs);
  };
  const auto in_snapshot = [&](const PageSnapshot* snapshot) {
    const SnapshotNode* node = snapshot ? snapshot->find(id) : nullptr;
    return node && node->is_sensitive();
  };
  return in_state(entry.target_before) || in_state(entry.target_after) || in_snapshot(batch.baseline.get()) ||
         in_snapshot(entry.snapshot.get()) || in_snapshot(batch.comparable_capture());
}

// A password that is being shown has the type "text", so its "value" attribute has been read like any other.
void forget_sensitive_attribute(std::optional<TargetNodeState>& state, const BatchEvidence& batch,
                                const ObservedActionEntry& entry) {
  if (state && is_sensitive_target(batch, entry, state->id)) state->attrs.erase("value");
}

// Without a snapshot's word on what kind of input it is, only the length of a value is kept.
void settle_value(TargetNodeState& state, const PageSnapshot* source, bool is_sensitive,
                  std::optional<std::string_view> typed_value = std::nullopt) {
  if (!source) return;
  const SnapshotNode* node = source->find(state.id);
  if (node) state.checked = node->checked;
  const auto value = node && node->input_value ? node->input_value : typed_value;
  if (!value) return;
  if (is_sensitive || !node) {
    state.value_length = base::saturating_cast<std::uint32_t>(base::scalar_count(*value));
  } else {
    state.value = *value;
  }
}

// When a later action has the same target, the final capture shows that action's work, and not this one's.
void settle_states(ObservedActionEntry& entry, const BatchEvidence& batch, bool is_targeted_again) {
  const PageSnapshot* baseline = entry.starts_in_baseline_document ? batch.baseline.get() : nullptr;
  const PageSnapshot* capture = batch.comparable_capture();
  if (auto& before = entry.target_before) {
    settle_value(*before, baseline, is_sensitive_target(batch, entry, before->id));
  }

  auto& after = entry.target_after;
  if (!after) return;
  settle_value(*after, is_targeted_again ? baseline : capture, is_sensitive_target(batch, entry, after->id),
               entry.typed_value);
  const SnapshotNode* captured = capture && !is_targeted_again ? capture->find(after->id) : nullptr;
  if (after->visible == true && captured && captured->bounds && !captured->is_visible()) after->visible = false;
}

// A click on a summary opens its details element, and that is the click's effect.
void adopt_ancestor_states(ObservedActionEntry& entry, const std::vector<ChangeItem>& window) {
  if (!entry.is_pointer_action() && entry.category != ActionCategory::TypeText) return;
  if (!entry.target_node_key || !entry.target_before || !entry.target_after) return;
  for (const ChangeItem& item : window) {
    const auto* change = std::get_if<action_effects::AttributeChanged>(&item.change);
    if (!change || std::ranges::count(kAncestorStates, change->name) == 0 ||
        !is_ancestor_key(change->node_key, *entry.target_node_key) ||
        entry.target_before->attrs.contains(change->name) || entry.target_after->attrs.contains(change->name)) {
      continue;
    }
    entry.target_before->attrs[change->name] = change->old_value;
    entry.target_after->attrs[change->name] = change->new_value;
  }
}

bool has_moved(double from, double to) {
  return std::abs(to - from) >= kMinMovementPx;
}

bool has_flipped(std::optional<bool> before, std::optional<bool> after) {
  return before && after && *before != *after;
}

bool state_attributes_differ(const TargetNodeState& before, const TargetNodeState& after) {
  return has_flipped(before.checked, after.checked) ||
         std::ranges::any_of(kStateAttributes, [&](std::string_view name) {
           return before.attrs.contains(name) != after.attrs.contains(name) ||
                  attribute_value(before.attrs, name) != attribute_value(after.attrs, name);
         });
}

struct TargetEffects {
  bool value = false;
  bool masked_length = false;
  bool rect = false;
  bool attrs = false;
  bool focus = false;
  bool visibility = false;

  bool any() const { return value || masked_length || rect || attrs || focus || visibility; }
};

TargetEffects compare_states(const ObservedActionEntry& entry) {
  const auto& before = entry.target_before;
  const auto& after = entry.target_after;
  if (!after) return {};
  TargetEffects effects{
      .value = after->value && (!before || before->value != after->value),
      .masked_length = after->value_length && (!before || before->value_length != after->value_length),
  };
  if (!before) return effects;
  if (entry.category == ActionCategory::Drag && before->rect && after->rect) {
    const Rect& from = *before->rect;
    const Rect& to = *after->rect;
    effects.rect = has_moved(from.x, to.x) || has_moved(from.y, to.y) || has_moved(from.width, to.width) ||
                   has_moved(from.height, to.height);
  }
  effects.attrs = entry.is_pointer_action() && state_attributes_differ(*before, *after);
  effects.visibility = entry.is_pointer_action() && has_flipped(before->visible, after->visible);
  effects.focus = (entry.is_pointer_action() || entry.category == ActionCategory::TypeText) &&
                  has_flipped(before->focused, after->focused);
  return effects;
}

std::optional<action_effects::Scrolled> observe_scroll(const BatchEvidence& batch, std::size_t position) {
  const ObservedActionEntry& entry = batch.entries[position];
  if (!entry.scroll_before || !entry.scroll_after) return std::nullopt;
  ScrollPoint before = *entry.scroll_before;
  ScrollPoint after = *entry.scroll_after;
  if (!has_moved(before.x, after.x) && !has_moved(before.y, after.y)) return std::nullopt;
  if (entry.is_pointer_action()) {
    before.target_node_key = entry.target_node_key;
  } else if (entry.selector.empty()) {
    before.target_node_key = kRootKey;
  }
  after.target_node_key = before.target_node_key;
  return action_effects::Scrolled{std::move(before), std::move(after), compare_viewport_content(batch, position)};
}

// A click that reached its target and left the page as it was is worth reporting too.
bool is_delivered_click(const BatchEvidence& batch, const ObservedActionEntry& entry) {
  return entry.succeeded == true && entry.category == ActionCategory::Click && batch.final_capture &&
         batch.final_url == batch.begin_url && entry.target_node_id && entry.target_before &&
         entry.target_before->connected && entry.target_after && entry.target_after->connected;
}

std::optional<ObservedTargetState> observed_target_state_from(const std::optional<TargetNodeState>& state,
                                                              const ObservedActionEntry& entry) {
  if (!state) return std::nullopt;
  ObservedTargetState observed{
      .node_key = state->node_key,
      .connected = state->connected,
      .tag = cut(state->tag, kMaxTagUnits),
      .label = cut(state->name, kMaxTextUnits),
      .input_label = entry.input_label,
      .text = cut(state->text, kMaxTextUnits),
      .value = cut(state->value, kMaxTextUnits),
      .role = cut(state->role, kMaxRoleUnits),
      .relationships = entry.target_relationships,
      .rect = state->rect,
      .visible = state->visible,
      .focused = state->focused,
      .focus_visible = state->focus_visible,
      .paint = state->paint,
  };
  if (entry.hit_node_id) observed.hit_test_node_key = fallback_node_key(*entry.hit_node_id);
  for (const auto& [name, value] : state->attrs) {
    if (base::utf16_length(name) <= kMaxAttributeNameUnits) observed.attrs[name] = cut(value, kMaxAttributeValueUnits);
  }
  if (state->tag == "input" && state->checked) observed.attrs["checked"] = *state->checked ? "true" : "false";
  return observed;
}

action_effects::ObservedAction observed_action_from(const ObservedActionEntry& entry) {
  const bool has_succeeded = !entry.skip_reason && entry.succeeded == true;
  const ActionStatus outcome = has_succeeded ? ActionStatus::Executed : ActionStatus::Failed;
  action_effects::ObservedAction action{
      .ref = entry.ref,
      .kind = entry.kind,
      .status = entry.skip_reason ? ActionStatus::Skipped : outcome,
      .execution = {.success = has_succeeded,
                    .safe_error = cut(entry.skip_reason ? entry.skip_reason : entry.execution_error, kMaxErrorUnits)},
      .settle = entry.settle,
      .target_before = observed_target_state_from(entry.target_before, entry),
      .target_after = observed_target_state_from(entry.target_after, entry),
      .target_identity = entry.target_identity,
      .target_closed_shadow_boundary_node_key = entry.target_boundary.host_key,
  };
  // A click is never vouched for as finished, however quiet the page went.
  if (entry.category == ActionCategory::Click) action.settle.quiet_achieved = false;
  return action;
}

std::string debug_form(const TargetBoundary& boundary) {
  if (boundary.host_key) return fmt::format("NodeKey({})", json::to_string(*boundary.host_key));
  return boundary.is_known ? "NoBoundary" : "Unknown";
}

// The log tells how long a field's value is, and not what it is: it may be something typed that only the page shows
// as a password.
std::optional<std::uint64_t> value_length_of(const std::optional<TargetNodeState>& state) {
  if (!state) return std::nullopt;
  if (state->value) return base::scalar_count(*state->value);
  return state->value_length;
}

bool should_emit(const ObservedActionEntry& entry, bool has_effect, bool is_delivered) {
  if (entry.skip_reason) return true;
  if (!entry.succeeded) return false;
  // What happens inside a closed shadow root may not show anywhere.
  const bool is_concealed = entry.target_boundary.host_key && entry.target_node_id;
  return has_effect || (*entry.succeeded && (is_delivered || is_concealed));
}

}  // namespace

FinalisedAction assess_action(const BatchEvidence& batch, std::size_t position, std::vector<ChangeItem> window,
                              const DomMirror& mirror) {
  ObservedActionEntry entry = batch.entries[position];
  if (entry.target_node_id) {
    const auto& latest = entry.target_after ? entry.target_after : entry.target_before;
    if (!entry.target_relationships && latest && entry.starts_in_baseline_document) {
      entry.target_relationships = derive_target_relationships(mirror, *entry.target_node_id, latest->attrs);
    }
    settle_states(entry, batch, batch.is_targeted_again(position));
  }
  forget_sensitive_attribute(entry.target_before, batch, entry);
  forget_sensitive_attribute(entry.target_after, batch, entry);
  adopt_ancestor_states(entry, window);

  const TargetEffects effects = compare_states(entry);
  if (effects.masked_length) {
    window.push_back(
        {.change = action_effects::MaskedInput{entry.target_after->node_key, *entry.target_after->value_length}});
  }
  auto scroll = observe_scroll(batch, position);
  const bool has_scrolled = scroll.has_value();
  if (scroll) window.push_back({.change = *std::move(scroll)});

  const bool is_delivered = is_delivered_click(batch, entry);
  FinalisedAction action{.observed = observed_action_from(entry),
                         .emit_window = should_emit(entry, effects.any() || !window.empty(), is_delivered)};
  const auto arrival = entry.category == ActionCategory::Click ? entry.arrival_sequence : std::nullopt;
  for (ChangeItem& item : window) {
    const bool is_early = arrival && item.sequence && *item.sequence <= *arrival;
    (is_early ? action.pre_arrival_changes : action.post_arrival_changes).push_back(std::move(item.change));
  }

  logging::debug(kLogTarget, "ActionObservationV2 sealed action",
                 {{"action_ref", entry.ref},
                  {"kind", entry.kind},
                  {"skipped", entry.skip_reason.has_value()},
                  {"boundary", debug_form(entry.target_boundary)},
                  {"node_key", entry.target_node_key},
                  {"value_length_before", value_length_of(entry.target_before)},
                  {"value_length_after", value_length_of(entry.target_after)},
                  {"rect_changed", effects.rect},
                  {"attrs_changed", effects.attrs},
                  {"scroll_substantive", has_scrolled},
                  {"delivered_click_observed", is_delivered},
                  {"emit_window", action.emit_window}});
  return action;
}

bool needs_typed_value(const BatchEvidence& batch, std::size_t position) {
  const ObservedActionEntry& entry = batch.entries[position];
  const PageSnapshot* capture = batch.comparable_capture();
  if (entry.category != ActionCategory::TypeText && entry.category != ActionCategory::SelectOption) return false;
  if (!capture || !entry.target_node_id || !entry.target_after || batch.is_targeted_again(position)) return false;
  const SnapshotNode* captured = capture->find(*entry.target_node_id);
  return !captured || !captured->input_value;
}

}  // namespace galvertine::action_observation
