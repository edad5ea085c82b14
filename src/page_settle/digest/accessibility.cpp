#include "page_settle/digest/accessibility.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "page_settle/digest/volatile_markers.h"

namespace galvertine::page_settle {
namespace {

using AxNodes = std::span<const AxNodeReading>;

bool is_well_formed(const AxNodeReading& node) {
  return node.shape.is_object() && node.node_id.kind == CellKind::String && node.ignored.kind == CellKind::Bool;
}

// A node may be listed before its parent. Of two nodes with one id, the later is the parent.
std::vector<std::vector<std::size_t>> child_lists(const AxReading& answer) {
  const AxNodes nodes = answer.nodes;
  std::unordered_map<std::string_view, std::size_t> positions(nodes.size());
  for (std::size_t index = 0; index < nodes.size(); ++index) positions[answer.bytes(nodes[index].node_id_text)] = index;
  std::vector<std::vector<std::size_t>> children(nodes.size());
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const AxNodeReading& node = nodes[index];
    if (node.parent_id.kind != CellKind::String) continue;
    const auto parent = positions.find(answer.bytes(node.parent_id_text));
    if (parent != positions.end()) children[parent->second].push_back(index);
  }
  return children;
}

std::vector<bool> mark_live_nodes(const AxReading& answer, const NodeSet& live_region_nodes) {
  const AxNodes nodes = answer.nodes;
  std::vector<bool> live(nodes.size());
  if (live_region_nodes.empty()) return live;
  std::vector<std::size_t> reached;
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const auto dom_node = nodes[index].backend_id.int64();
    if (dom_node && live_region_nodes.contains(*dom_node)) reached.push_back(index);
  }
  const auto children = child_lists(answer);
  while (!reached.empty()) {
    const std::size_t index = reached.back();
    reached.pop_back();
    if (live[index]) continue;
    live[index] = true;
    reached.insert(reached.end(), children[index].begin(), children[index].end());
  }
  return live;
}

// An accessibility value after its key: its encoding, or absence.
DigestStream& hash_ax_value(DigestStream& stream, const AxReading& answer, std::string_view key, Piece value) {
  stream.text(key);
  return value.size == 0 ? stream.byte(0) : stream.encoded(answer.bytes(value));
}

void hash_structure(DigestStream& stream, const AxReading& answer, const AxNodeReading& node, bool live) {
  stream.byte(node.ignored.bits != 0).text("backendDOMNodeId");
  if (live && node.is_text_role) {
    stream.text(kLiveTextNodeMarker);
  } else {
    node.backend_id_encoded.size == 0 ? stream.byte(0) : stream.encoded(answer.bytes(node.backend_id_encoded));
  }
  hash_ax_value(stream, answer, "role", node.role).u64(node.child_count);
}

void hash_properties(DigestStream& stream, const AxReading& answer, const AxNodeReading& node, bool live) {
  constexpr std::array<std::string_view, 3> kKeys = {"name", "description", "value"};
  for (std::size_t index = 0; index < kKeys.size(); ++index) {
    if (live) {
      stream.text(kKeys[index]).byte(kLiveTextMarker);
    } else {
      hash_ax_value(stream, answer, kKeys[index], node.texts[index]);
    }
  }
  node.properties.size == 0 ? stream.u64(0) : stream.encoded(answer.bytes(node.properties));
}

}  // namespace

std::optional<AxProjection> project_ax_tree(json::View answer, const NodeSet& live_region_nodes) {
  AxReading reading;
  json::read_value(answer, reading);
  return project_ax_tree(reading, live_region_nodes);
}

std::optional<AxProjection> project_ax_tree(const AxReading& answer, const NodeSet& live_region_nodes) {
  const AxNodes nodes = answer.nodes;
  if (!answer.nodes_shape.is_array() || !std::ranges::all_of(nodes, is_well_formed)) return std::nullopt;
  const std::vector<bool> live = mark_live_nodes(answer, live_region_nodes);

  DigestStream tree("ax-tree");
  DigestStream properties("ax-properties");
  tree.u64(nodes.size());
  properties.u64(nodes.size());
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    hash_structure(tree, answer, nodes[index], live[index]);
    hash_properties(properties, answer, nodes[index], live[index]);
  }
  return AxProjection{tree.finish(), properties.finish()};
}

}  // namespace galvertine::page_settle
