// A "DOMSnapshot.captureSnapshot" answer, read once into rows that can be looked up by node.
//
// The answer is read event by event as the frame reader parses it, its large columns on the pool; one built whole is
// read the same way. Reading never fails: what is missing or malformed is absent. The tree is the one that is drawn, in
// which a shadow tree's nodes are children of its host and slotted nodes are children of their slot.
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
#include "json/value.h"
#include "page_settle/digest/snapshot_document.h"
#include "page_settle/digest/snapshot_reading.h"

namespace galvertine::action_observation {

using action_effects::Rect;
using action_effects::ScrollPoint;

// The styles that a snapshot must be asked for.
inline constexpr auto kSnapshotStyles =
    std::to_array<std::string_view>({"overflow-x", "overflow-y", "transform", "translate", "rotate", "scale", "zoom",
                                     "perspective", "-webkit-text-security"});
inline constexpr std::size_t kTextSecurityStyle = 8;
// What a snapshot's answer must be read into: the boxes of its texts are not looked at.
inline constexpr auto kSnapshotParts = page_settle::SnapshotParts::WithoutTextBoxes;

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
  explicit PageSnapshot(const json::Value& answer);
  // Takes the texts of the answer out of the reading, and nothing else.
  explicit PageSnapshot(page_settle::SnapshotReading& answer);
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
  void read_nodes(const page_settle::NodeColumns& columns);
  void read_rare_columns(const page_settle::NodeColumns& columns, std::span<SnapshotNode> nodes) const;
  void read_layout(const page_settle::LayoutColumns& columns, std::span<SnapshotNode> nodes) const;

  page_settle::StringCells texts_;
  page_settle::SnapshotStrings strings_{texts_};
  std::vector<SnapshotNode> nodes_;
  std::unordered_map<BackendNodeId, std::size_t> positions_;
  ScrollPoint window_scroll_;
};

}  // namespace galvertine::action_observation
