#include "action_observation/report/change_lists.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "action_observation/dom/page_text.h"
#include "action_observation/report/event_changes.h"
#include "base/string_map.h"

namespace galvertine::action_observation {
namespace {

using action_effects::AttributeChanged;

constexpr std::size_t kMaxChangedNodes = 512;

using OptionalText = std::optional<std::string_view>;

// Finds in the snapshots the changes that no event reported.
class SnapshotScan {
 public:
  explicit SnapshotScan(DomMirror& mirror) : mirror_(mirror) {}

  // The comparisons that follow do not repeat these changes.
  void note_listed(const WindowChanges& windows) {
    for (const auto& [ref, changes] : windows) {
      for (const ChangeItem& item : changes) {
        const auto* change = std::get_if<AttributeChanged>(&item.change);
        if (change) listed_[item.node].push_back({ref, *change});
      }
    }
  }

  // Whatever the events left different from the capture changed unheard.
  void reconcile_attributes(ActionRef ref, const PageSnapshot& capture) {
    std::vector<ChangeItem> found;
    for (const SnapshotNode& captured : capture.nodes()) {
      const MirrorNode* node = captured.type == NodeType::Element ? find_element(captured.id) : nullptr;
      if (!node || (node->attrs.empty() && captured.attributes.empty())) continue;
      for (const std::string_view name : kObservedAttributes) {
        const OptionalText mirrored = attribute_value(node->attrs, name);
        if (mirrored == captured.attribute(name)) continue;
        found.push_back(make_item(*node, name, mirrored, captured.attribute(name)));
        mirror_.set_attribute(node->id, name, captured.attribute(name));
      }
    }
    file(ref, std::move(found));
  }

  void compare_attributes(ActionRef ref, SnapshotInterval interval) {
    compare(ref, interval, [&](const SnapshotNode& before, const SnapshotNode& after, std::vector<ChangeItem>& found) {
      if (before.attributes.empty() && after.attributes.empty()) return;
      for (const std::string_view name : kObservedAttributes) {
        const OptionalText value = after.attribute(name);
        const MirrorNode* node = before.attribute(name) != value ? find_element(after.id) : nullptr;
        if (!node) continue;
        // An event that came between two actions is filed under the later one, so every window counts.
        const auto kept_value = cut(value, kMaxAttributeValueUnits);
        const auto has_that_value = [&](const Listed& other) { return other.change.new_value == kept_value; };
        if (!is_listed(after.id, name, has_that_value)) {
          found.push_back(make_item(*node, name, before.attribute(name), value));
        }
        mirror_.set_attribute(node->id, name, value);
      }
    });
  }

  void compare_input_states(ActionRef ref, SnapshotInterval interval) {
    compare(ref, interval, [&](const SnapshotNode& before, const SnapshotNode& after, std::vector<ChangeItem>& found) {
      const auto compare_state = [&](std::string_view name, std::optional<bool> was, std::optional<bool> is) {
        const MirrorNode* node = was && is && *was != *is ? find_element(after.id) : nullptr;
        if (!node || is_listed(after.id, name, [&](const Listed& other) { return other.ref == ref; })) return;
        found.push_back(make_item(*node, name, *was ? "true" : "false", *is ? "true" : "false"));
      };
      compare_state("checked", before.checked, after.checked);
      compare_state("selected", before.selected, after.selected);
    });
  }

  WindowChanges& changes() { return windows_; }

 private:
  struct Listed {
    ActionRef ref;
    AttributeChanged change;
  };

  const MirrorNode* find_element(BackendNodeId id) const {
    const MirrorNode* node = mirror_.find(id);
    return node && node->is_element() ? node : nullptr;
  }

  ChangeItem make_item(const MirrorNode& node, std::string_view name, OptionalText was, OptionalText is) const {
    return {.node = node.id, .change = attribute_change(mirror_.node_key(node).value(), name, was, is)};
  }

  template <class Matches>
  bool is_listed(BackendNodeId id, std::string_view name, Matches matches) const {
    const auto changes = listed_.find(id);
    return changes != listed_.end() && std::ranges::any_of(changes->second, [&](const Listed& other) {
             return other.change.name == name && matches(other);
           });
  }

  // Calls `compare_node` for every element that is in both snapshots.
  template <class CompareNode>
  void compare(ActionRef ref, SnapshotInterval interval, CompareNode compare_node) {
    std::vector<ChangeItem> found;
    for (const SnapshotNode& after : interval.after.nodes()) {
      if (after.type != NodeType::Element) continue;
      if (const SnapshotNode* before = interval.before.find(after.id)) compare_node(*before, after, found);
    }
    file(ref, std::move(found));
  }

  void file(ActionRef ref, std::vector<ChangeItem> found) {
    std::ranges::stable_sort(found, {}, &ChangeItem::node);
    std::ranges::move(found, std::back_inserter(windows_[ref]));
  }

  DomMirror& mirror_;
  std::unordered_map<BackendNodeId, std::vector<Listed>> listed_;
  WindowChanges windows_;
};

WindowChanges scan_snapshots(const BatchEvidence& batch, DomMirror& mirror, const WindowChanges& event_changes) {
  const PageSnapshot* capture = batch.comparable_capture();
  if (!capture || !batch.current_action) return {};
  SnapshotScan scan(mirror);
  scan.note_listed(event_changes);

  std::vector<const ObservedActionEntry*> chain;
  for (const ObservedActionEntry& entry : batch.entries) {
    if (entry.snapshot) chain.push_back(&entry);
  }
  if (chain.empty()) scan.reconcile_attributes(*batch.current_action, *capture);
  for (std::size_t at = 0; at < chain.size(); ++at) {
    const PageSnapshot& next = at + 1 < chain.size() ? *chain[at + 1]->snapshot : *capture;
    scan.compare_attributes(chain[at]->ref, {*chain[at]->snapshot, next});
  }

  scan.note_listed(scan.changes());
  for (std::size_t at = 0; at < batch.entries.size(); ++at) {
    if (const auto interval = batch.interval(at)) scan.compare_input_states(batch.entries[at].ref, *interval);
  }
  return std::move(scan.changes());
}

// Calls `visit(item, change)` for every change of one kind.
template <class Change, class Visit>
void for_each_change(WindowChanges& windows, Visit visit) {
  for (auto& [ref, changes] : windows) {
    for (ChangeItem& item : changes) {
      if (auto* change = std::get_if<Change>(&item.change)) visit(item, *change);
    }
  }
}

// An inserted element arrives without its children, and before it is laid out.
void refresh_added_nodes(WindowChanges& windows, const DomMirror& mirror, const PageSnapshot* capture) {
  base::StringSet removed_keys;
  for_each_change<action_effects::NodeRemoved>(
      windows, [&](const ChangeItem&, const auto& removed) { removed_keys.insert(removed.node.node_key); });

  const NodeDetails add_captured_details = [&](BackendNodeId id, ObservedNode& node) {
    const SnapshotNode* captured = capture ? capture->find(id) : nullptr;
    if (!captured) return;
    node.text = capture->text_of(*captured);
    if (!captured->is_visible()) return;
    node.rect = captured->bounds;
    if (!removed_keys.contains(node.node_key)) node.visible = true;
  };
  for_each_change<action_effects::NodeAdded>(windows, [&](const ChangeItem& item, auto& added) {
    const MirrorNode* node = mirror.find(item.node);
    if (node && node->is_element()) added.node = describe_mirror_node(mirror, *node, add_captured_details);
  });
}

void describe_changed_nodes(ChangeLists& lists, const DomMirror& mirror, const PageSnapshot* capture) {
  page_settle::NodeSet changed;
  const auto collect = [&](const ChangeItem& item, const auto&) { changed.insert(item.node); };
  for_each_change<AttributeChanged>(lists.windows, collect);
  for_each_change<action_effects::TextChanged>(lists.windows, collect);

  for (const BackendNodeId id : changed) {
    const MirrorNode* node = mirror.find(id);
    if (!node || !node->is_element()) continue;
    if (lists.changed_nodes.size() == kMaxChangedNodes) {
      ++lists.dropped_nodes;
      continue;
    }
    ObservedNode& described = lists.changed_nodes.emplace_back(describe_element(mirror, *node));
    const SnapshotNode* captured = capture ? capture->find(id) : nullptr;
    described.visible = captured && captured->is_visible();
    if (captured) described.text = capture->text_of(*captured);
  }
}

}  // namespace

ChangeLists build_change_lists(const BatchEvidence& batch, DomMirror& mirror) {
  WindowChanges event_changes = apply_change_events(mirror, batch.events);
  ChangeLists lists{.windows = scan_snapshots(batch, mirror, event_changes)};
  for (auto& [ref, changes] : event_changes) std::ranges::move(changes, std::back_inserter(lists.windows[ref]));
  refresh_added_nodes(lists.windows, mirror, batch.comparable_capture());
  describe_changed_nodes(lists, mirror, batch.comparable_capture());
  return lists;
}

}  // namespace galvertine::action_observation
