// A "DOMSnapshot.captureSnapshot" answer, read once into rows that can be looked up by node.
//
// Reading never fails: what is missing or malformed is absent. The tree is the one that is drawn, in which a shadow
// tree's nodes are children of its host and slotted nodes are children of their slot.
//
// A snapshot holds passwords in the clear. Test is_sensitive() before keeping a value.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "action_effects/observation_record.h"
#include "action_observation/dom/node_key.h"
#include "json/view.h"
#include "page_settle/digest/snapshot_document.h"

namespace galvertine::action_observation {

using action_effects::Rect;
using action_effects::ScrollPoint;

// The styles that a snapshot must be asked for.
inline constexpr auto kSnapshotStyles =
    std::to_array<std::string_view>({"overflow-x", "overflow-y", "transform", "translate", "rotate", "scale", "zoom",
                                     "perspective", "-webkit-text-security"});
inline constexpr std::size_t kTextSecurityStyle = 8;

inline bool has_area(const Rect& rect) {
  return rect.width > 0 && rect.height > 0;
}

struct SnapshotNode {
  BackendNodeId id = 0;
  NodeType type = NodeType::Other;
  std::string_view name;
  std::string_view text;
  std::vector<page_settle::SnapshotAttribute> attributes;

  // Positions in PageSnapshot::nodes(). The node's descendants follow it, up to `end`.
  std::optional<std::size_t> parent;
  std::size_t end = 0;
  bool is_in_shadow_tree = false;

  // In the coordinates of the document, not of the viewport.
  std::optional<Rect> bounds;
  bool clips_overflow = false;

  std::optional<std::string_view> input_value;
  std::optional<bool> checked;
  std::optional<bool> selected;

  // Its style draws its characters as dots.
  bool masked = false;

  std::optional<std::string_view> attribute(std::string_view attribute_name) const;
  // Whether the node holds a value of which only the length may be kept: a password, a field that asks for one or for
  // a one-time code, or one whose style masks its characters.
  bool is_sensitive() const;
  bool is_visible() const { return bounds && has_area(*bounds); }
};

class PageSnapshot {
 public:
  explicit PageSnapshot(json::Value answer);
  PageSnapshot(const PageSnapshot&) = delete;
  PageSnapshot& operator=(const PageSnapshot&) = delete;

  // In document order: first the page's own document, which is node 0, then those of its frames.
  std::span<const SnapshotNode> nodes() const { return nodes_; }
  const SnapshotNode* find(BackendNodeId id) const;
  std::size_t position(const SnapshotNode& node) const { return static_cast<std::size_t>(&node - nodes_.data()); }

  // The text below the node, as a TextCollector keeps it.
  std::optional<std::string> text_of(const SnapshotNode& node) const;

  const ScrollPoint& window_scroll() const { return window_scroll_; }

 private:
  void read_nodes(json::View columns);
  void read_rare_columns(json::View columns, std::span<SnapshotNode> nodes) const;
  void read_layout(json::View columns, std::span<SnapshotNode> nodes) const;

  json::Value texts_;
  page_settle::StringTable strings_{texts_};
  std::vector<SnapshotNode> nodes_;
  std::unordered_map<BackendNodeId, std::size_t> positions_;
  ScrollPoint window_scroll_;
};

}  // namespace galvertine::action_observation
