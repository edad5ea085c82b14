/*
 * Fills an action's entry with what the page shows of its target before and after dispatch. The
 * reads before dispatch settle target_node_id, the node that the later reads go back to; when it
 * stays empty, a click falls back on the focused element. The node key found for a target is kept
 * in the entry and copied into later states of it, so the two sides can be compared. Reads that
 * can leave change events behind end by draining them under the action's own ref.
 */
#include "action_observation/dispatch/target_reads.h"

#include "action_observation/log_target.h"
#include "action_observation/shadow/page_capture.h"
#include "action_observation/shadow/page_probes.h"
#include "action_observation/shadow/target_reader.h"
#include "logging/log.h"

namespace galvertine::action_observation {
namespace {

void log_miss(std::string_view message, const ObservedActionEntry& entry) {
  logging::debug(kLogTarget, message, {{"action_ref", entry.ref}});
}

Task<TargetNodeState> read_state_or_placeholder(ShadowCdpSession& session, BackendNodeId node) {
  co_return (co_await read_target_state(session, node)).value_or(detached_target_state(node));
}

// Gives the state its node key, and makes that the key of the entry's target.
Task<TargetNodeState> identify_target(ShadowCdpSession& session, ObservedActionEntry& entry, TargetNodeState state) {
  // When no key can be resolved, the entry keeps the one it had. A caller that moves on to a
  // different node must therefore clear the old key first, as take_focused_as_target() does.
  if (auto identity = co_await resolve_node_key(session, state.id)) {
    entry.target_node_key = state.node_key = std::move(identity->node_key);
    entry.target_boundary = std::move(identity->boundary);
  }
  co_return std::move(state);
}

void set_target_after(ObservedActionEntry& entry, TargetNodeState state) {
  if (entry.target_node_key) state.node_key = *entry.target_node_key;
  // Identity is judged here only when both states are of one node. Connected gives {true, true,
  // true}; not connected gives {false, false, nullopt}, as there is then no node found to compare
  // with the original.
  if (entry.target_before && entry.target_before->id == state.id) {
    entry.target_identity = {state.connected, state.connected, state.connected ? std::optional(true) : std::nullopt};
  }
  entry.target_after = std::move(state);
}

void relate_target(const ObservedBatch& batch, ObservedActionEntry& entry) {
  // The mirror follows the baseline document, so a node id from a later document could match an
  // unrelated node in it.
  if (!entry.target_before || !entry.starts_in_baseline_document) return;
  entry.target_relationships =
      derive_target_relationships(batch.dispatch_mirror, entry.target_before->id, entry.target_before->attrs);
}

Task<> take_as_target(ObservedBatch& batch, ObservedActionEntry& entry, BackendNodeId node) {
  entry.target_before =
      co_await identify_target(batch.session, entry, co_await read_state_or_placeholder(batch.session, node));
  // Setting the id is what marks the node as the action's target. describe_selected_node() leaves
  // it unset, and read_after_dispatch() tells the two cases apart by it.
  entry.target_node_id = node;
  relate_target(batch, entry);
}

// The node that the selector names may not be the one that the action reaches, so it does not become the target.
Task<> describe_selected_node(ShadowCdpSession& session, ObservedActionEntry& entry) {
  const auto node = co_await resolve_selector_node(session, entry.selector);
  if (!node) co_return;
  if (auto state = co_await read_target_state(session, *node)) {
    entry.target_before = co_await identify_target(session, entry, *std::move(state));
  }
}

Task<> resolve_pointer_target(ObservedBatch& batch, ObservedActionEntry& entry) {
  entry.scroll_before = co_await read_window_scroll(batch.session);
  // The click point lies in the viewport, which names a place in the document only by the scroll it was taken at.
  if (entry.scroll_before) entry.hit_node_id = co_await hit_test(batch.session, entry.selector, *entry.scroll_before);
  if (entry.hit_node_id) {
    const auto node = co_await resolve_selector_node(batch.session, entry.selector);
    // The hit test decides whether there is a target, but the selector's node is preferred as the
    // target itself. The hit node, which may be another one, stands in when the selector does not
    // resolve.
    co_await take_as_target(batch, entry, node.value_or(*entry.hit_node_id));
  } else {
    log_miss("shadow hit-test unresolved; selector identity fallback", entry);
    // This gives a state from before the action but no target_node_id, so after a click the
    // focused element is read instead.
    co_await describe_selected_node(batch.session, entry);
  }
}

Task<> resolve_select_target(ObservedBatch& batch, ObservedActionEntry& entry) {
  if (const auto node = co_await resolve_selector_node(batch.session, entry.selector)) {
    co_await take_as_target(batch, entry, *node);
  } else {
    log_miss("shadow select target resolution failed", entry);
  }
}

Task<> resolve_scroll_target(ShadowCdpSession& session, ObservedActionEntry& entry) {
  if (entry.scroll_container_text) {
    entry.scroll_container_node_id = co_await resolve_selector_node(session, entry.selector);
  }
  entry.scroll_before = co_await read_scroll(session, entry.selector);
}

// Makes the focused element the target. False when there is none.
Task<bool> take_focused_as_target(ShadowCdpSession& session, ObservedActionEntry& entry) {
  const auto node = co_await read_focused_node(session);
  if (!node) co_return false;
  // The key, boundary and relationships belong to the node described before the action. They are
  // cleared when the focus is on another node, or they would be carried over to it by
  // set_target_after().
  if (!entry.target_before || entry.target_before->id != *node) {
    entry.target_node_key.reset();
    entry.target_boundary = {};
    entry.target_relationships.reset();
  }
  entry.target_node_id = node;
  set_target_after(entry, co_await identify_target(session, entry, co_await read_state_or_placeholder(session, *node)));
  co_return true;
}

// Typing goes where the focus is, which a page may have moved from the field that was aimed at.
// The state of that field says nothing about another one, so it is kept only when the focus stayed.
Task<> read_typed_target(ObservedBatch& batch, ObservedActionEntry& entry) {
  if (!co_await take_focused_as_target(batch.session, entry)) {
    log_miss("shadow typed-target resolution failed", entry);
    entry.target_before.reset();
    co_return;
  }
  if (entry.target_before) {
    // The original field is read again even if the focus has moved, to record whether it is still
    // connected. This has to come before target_before is reset, which holds its id.
    const TargetNodeState original = co_await read_state_or_placeholder(batch.session, entry.target_before->id);
    const bool has_stayed = original.id == entry.target_node_id;
    // This replaces the identity that set_target_after() may have written, and unlike it also
    // covers a focus that has moved to another node.
    entry.target_identity = {.original_connected_after = original.connected,
                             .resolved_after_found = true,
                             .resolved_after_is_original = has_stayed};
    if (!has_stayed) entry.target_before.reset();
  }
  batch.drain_pending_change_log(entry.ref);
}

}  // namespace

Task<> read_before_dispatch(ObservedBatch& batch, ObservedActionEntry& entry) {
  // This is set before the target is resolved, because relate_target() depends on it.
  entry.starts_in_baseline_document = batch.evidence.document != DocumentFate::Replaced;
  if (batch.evidence.takes_action_snapshots()) entry.snapshot = co_await capture_action_snapshot(batch.session);
  if (entry.is_pointer_action()) {
    co_await resolve_pointer_target(batch, entry);
  } else if (entry.category == ActionCategory::TypeText) {
    co_await describe_selected_node(batch.session, entry);
    // Typing is related to the mirror through target_before alone, as its target_node_id is not
    // known until the focus is read afterwards.
    relate_target(batch, entry);
  } else if (entry.category == ActionCategory::SelectOption) {
    co_await resolve_select_target(batch, entry);
  } else if (entry.category == ActionCategory::Scroll) {
    co_await resolve_scroll_target(batch.session, entry);
  }
}

Task<> read_after_dispatch(ObservedBatch& batch, ObservedActionEntry& entry) {
  ShadowCdpSession& session = batch.session;
  if (entry.category == ActionCategory::Navigation) co_return;
  if (entry.category == ActionCategory::Scroll) {
    entry.scroll_after = co_await read_scroll(session, entry.selector);
    co_return;
  }
  if (entry.category == ActionCategory::TypeText) co_return co_await read_typed_target(batch, entry);
  if (entry.is_pointer_action()) entry.scroll_after = co_await read_window_scroll(session);
  if (entry.target_node_id) {
    // A target that can no longer be read gets a placeholder state here, so target_after is filled
    // in either case.
    set_target_after(entry, co_await read_state_or_placeholder(session, *entry.target_node_id));
  } else if (entry.category == ActionCategory::Click) {
    co_await take_focused_as_target(session, entry);
  }
  // Events that arrived during the reads above are filed now, under this action and not the next
  // one.
  batch.drain_pending_change_log(entry.ref);
}

Task<> read_after_last_action(ObservedBatch& batch, ObservedActionEntry& entry) {
  if (entry.category == ActionCategory::Scroll) {
    entry.scroll_after = co_await read_scroll(batch.session, entry.selector);
  } else if (entry.is_pointer_action() && entry.target_node_id) {
    // No placeholder is used here: if this read fails, the state taken right after the action
    // stays in the entry.
    if (auto state = co_await read_target_state(batch.session, *entry.target_node_id)) {
      set_target_after(entry, *std::move(state));
    }
    entry.scroll_after = co_await read_window_scroll(batch.session);
  }
}

void note_target_lost(ObservedActionEntry& entry) {
  entry.has_left_document = true;
  entry.scroll_after.reset();
  // The state is made up from the old id without asking the page, where that id may now belong to
  // some other node.
  if (entry.target_before) set_target_after(entry, detached_target_state(entry.target_before->id));
}

}  // namespace galvertine::action_observation
