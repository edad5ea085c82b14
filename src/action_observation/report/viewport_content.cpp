#include "action_observation/report/viewport_content.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "action_observation/dom/page_text.h"
#include "base/text.h"

namespace galvertine::action_observation {
namespace {

using action_effects::ViewportChange;
using action_effects::ViewportEntry;

constexpr std::size_t kMaxListedItems = 8;
constexpr auto kItemRoles = std::to_array<std::string_view>(
    {"article", "listitem", "option", "row", "treeitem", "menuitem", "menuitemcheckbox", "menuitemradio"});
constexpr std::pair<std::string_view, std::string_view> kImplicitItemRoles[] = {
    {"article", "article"}, {"li", "listitem"}, {"option", "option"}, {"tr", "row"}};

struct ContentItem {
  BackendNodeId id;
  ViewportEntry content;
};

Rect intersection(const Rect& a, const Rect& b) {
  const double x = std::max(a.x, b.x);
  const double y = std::max(a.y, b.y);
  return {x, y, std::min(a.x + a.width, b.x + b.width) - x, std::min(a.y + a.height, b.y + b.height) - y};
}

std::optional<std::string> accessible_label(const SnapshotNode& node) {
  return normalize_text(node.attribute("aria-label").value_or(""));
}

// The page's own document in one snapshot, which must not be empty.
class Layout {
 public:
  explicit Layout(const PageSnapshot& snapshot) : snapshot_(snapshot), places_(snapshot.nodes().front().end) {
    std::map<std::tuple<std::size_t, NodeType, std::string_view>, std::size_t> siblings_seen;
    for (std::size_t at = 0; at < places_.size(); ++at) {
      const SnapshotNode& node = snapshot.nodes()[at];
      if (node.type != NodeType::Element || !node.parent) continue;
      Place& place = places_[at];
      place.tag = base::to_ascii_lower(node.name);
      place.parent = *node.parent;
      // A slotted element is keyed under the host. A snapshot does not show where nested shadow trees meet.
      while (!node.is_in_shadow_tree && snapshot.nodes()[place.parent].is_in_shadow_tree && place.parent > 0) {
        place.parent = places_[place.parent].parent;
      }
      if (node.is_in_shadow_tree && !snapshot.nodes()[place.parent].is_in_shadow_tree) {
        place.parent_type = NodeType::ShadowRoot;
      }
      place.index = siblings_seen[{place.parent, place.parent_type, node.name}]++;
    }
  }

  const SnapshotNode* find(BackendNodeId id) const {
    const SnapshotNode* node = snapshot_.find(id);
    return node && snapshot_.position(*node) < places_.size() ? node : nullptr;
  }

  std::string node_key(const SnapshotNode& node) const {
    std::vector<KeySegment> segments;
    for (const Place* place = &places_[snapshot_.position(node)]; place->parent > 0; place = &places_[place->parent]) {
      segments.push_back({place->parent_type, place->tag, place->index});
    }
    return join_node_key(segments);
  }

  // The items below `root` of which some part is inside the viewport and inside every ancestor that clips.
  std::vector<ContentItem> visible_content_items(const SnapshotNode& root, Viewport viewport) const {
    const ScrollPoint& scroll = snapshot_.window_scroll();
    std::vector<Rect> clips(places_.size(), Rect{scroll.x, scroll.y, viewport.width, viewport.height});
    std::vector<ContentItem> items;
    for (std::size_t at = 1; at < root.end; ++at) {
      const SnapshotNode& node = snapshot_.nodes()[at];
      clips[at] = clips[node.parent.value_or(0)];
      if (!node.bounds) continue;
      const Rect shown = intersection(*node.bounds, clips[at]);
      // The overflow of these two is the viewport's.
      if (node.clips_overflow && places_[at].tag != "html" && places_[at].tag != "body") clips[at] = shown;
      if (at <= snapshot_.position(root) || !has_area(shown)) continue;
      if (const auto role = item_role(node)) {
        const auto label = accessible_label(node);
        items.push_back({node.id, {node_key(node), label ? *label : snapshot_.text_of(node).value_or(""), *role}});
      }
    }
    return items;
  }

 private:
  struct Place {
    std::string tag;
    std::size_t parent = 0;
    NodeType parent_type = NodeType::Element;
    std::size_t index = 0;
  };

  std::optional<std::string> item_role(const SnapshotNode& node) const {
    if (const auto stated = node.attribute("role")) {
      const std::string role = base::to_ascii_lower(base::trim(*stated));
      return std::ranges::count(kItemRoles, role) > 0 ? std::optional(role) : std::nullopt;
    }
    for (const auto& [tag, role] : kImplicitItemRoles) {
      if (places_[snapshot_.position(node)].tag == tag) return std::string(role);
    }
    return std::nullopt;
  }

  const PageSnapshot& snapshot_;
  std::vector<Place> places_;
};

// The content of the items that `others` lacks, by node and key.
std::vector<ViewportEntry> content_items_missing_from(const std::vector<ContentItem>& items,
                                                      const std::vector<ContentItem>& others) {
  std::set<std::pair<BackendNodeId, std::string_view>> identities;
  for (const ContentItem& other : others) identities.emplace(other.id, other.content.node_key);
  std::vector<ViewportEntry> missing;
  for (const ContentItem& item : items) {
    if (!identities.contains({item.id, item.content.node_key})) missing.push_back(item.content);
  }
  return missing;
}

// Content that both left and entered was drawn again with new nodes, as a virtual list does.
ViewportChange compare_items(const std::vector<ContentItem>& before, const std::vector<ContentItem>& after) {
  const auto appeared = content_items_missing_from(after, before);
  const auto vanished = content_items_missing_from(before, after);
  const std::set appeared_set(appeared.begin(), appeared.end());
  const std::set vanished_set(vanished.begin(), vanished.end());

  ViewportChange change;
  const auto list = [&](const ViewportEntry& entry, std::vector<ViewportEntry>& entries, std::uint64_t& count) {
    if (++count <= kMaxListedItems) {
      entries.push_back(entry);
    } else {
      change.complete = false;
    }
  };
  for (const ViewportEntry& entry : appeared) {
    if (vanished_set.contains(entry)) {
      list(entry, change.remained_inside, change.remained_inside_count);
    } else {
      list(entry, change.entered, change.entered_count);
    }
  }
  for (const ViewportEntry& entry : vanished) {
    if (!appeared_set.contains(entry)) list(entry, change.exited, change.exited_count);
  }
  return change;
}

}  // namespace

std::optional<ViewportChange> compare_viewport_content(const BatchEvidence& batch, std::size_t position) {
  const ObservedActionEntry& entry = batch.entries[position];
  const auto interval = batch.interval(position);
  if (!entry.scrolls_viewport() || batch.final_url != batch.begin_url || !batch.viewport || !interval ||
      interval->before.nodes().empty() || interval->after.nodes().empty()) {
    return std::nullopt;
  }
  const BackendNodeId document = interval->before.nodes().front().id;
  const auto surface = entry.selector.empty() ? document : entry.scroll_container_node_id;
  if (!surface || interval->after.nodes().front().id != document) return std::nullopt;

  const Layout before(interval->before);
  const Layout after(interval->after);
  const SnapshotNode* surface_before = before.find(*surface);
  const SnapshotNode* surface_after = after.find(*surface);
  if (!surface_before || !surface_after) return std::nullopt;

  ViewportChange change = compare_items(before.visible_content_items(*surface_before, *batch.viewport),
                                        after.visible_content_items(*surface_after, *batch.viewport));
  if (!entry.selector.empty()) {
    auto label = accessible_label(*surface_before);
    if (!label) label = accessible_label(*surface_after);
    if (!label) label = normalize_text(entry.scroll_container_text.value_or(""));
    change.surface = {action_effects::SurfaceKind::Container, before.node_key(*surface_before), std::move(label)};
  }
  return change;
}

}  // namespace galvertine::action_observation
