/*
 * Turns a reading of the accessibility tree into a structure digest and a properties digest.
 * check_ax_tree() validates the nodes, flattens their runs into one list and marks those in live
 * regions; both hashers then walk that list with the marks, writing fixed markers where a live
 * node's text would be. How the answer was split into runs does not reach the digests, only the
 * order of its nodes.
 */
#include "page_settle/digest/accessibility.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "page_settle/digest/volatile_markers.h"

namespace galvertine::page_settle {
namespace {

// The later steps read the id's text and the bits of "ignored" without checking their kinds again.
// A missing parent or DOM id is allowed.
bool is_well_formed(const AxNodeReading& node) {
  return node.shape.is_object() && node.node_id.kind == CellKind::String && node.ignored.kind == CellKind::Bool;
}

// Where each id was last met, for a tree of tens of thousands of nodes: one table, probed in turn from the id's hash.
class NodePositions {
 public:
  // The size is a power of two, so that a mask can wrap the probe, and more than twice the node
  // count, so that a probe always meets an empty slot: 3 nodes give bit_ceil(7) = 8 slots, and no
  // nodes give 1.
  explicit NodePositions(AxNodes nodes) : nodes_(nodes), slots_(std::bit_ceil(2 * nodes.size() + 1)) {
    // A repeated id finds its own slot again and overwrites it, so the last position wins.
    for (std::size_t index = 0; index < nodes.size(); ++index) slots_[slot_of(id_of(index))] = index + 1;
  }

  std::optional<std::size_t> find(std::string_view id) const {
    const std::size_t found = slots_[slot_of(id)];
    return found == 0 ? std::nullopt : std::optional(found - 1);
  }

 private:
  std::string_view id_of(std::size_t index) const { return nodes_[index].text(nodes_[index].node->node_id_text); }

  // The slot that holds the id, or the empty one where it would go.
  std::size_t slot_of(std::string_view id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = std::hash<std::string_view>()(id) & mask;
    while (slots_[at] != 0 && id_of(slots_[at] - 1) != id) at = (at + 1) & mask;
    return at;
  }

  AxNodes nodes_;
  std::vector<std::size_t> slots_;  // a position plus one; 0 is empty
};

// Each node's children, in the order of the answer. A node may be listed before its parent. Of two nodes with one id,
// the later is the parent.
class ChildLists {
 public:
  // Counts each node's children one place to the right, then sums the counts into offsets. With
  // parents {none, 0, 0, 1} the counts {0, 2, 1, 0, 0} become starts_ {0, 2, 3, 3, 3}, and
  // children_ is {1, 2, 3}: node 0 has 1 and 2, node 1 has 3. A node whose parent is not in the
  // answer is in no list.
  explicit ChildLists(AxNodes nodes) : starts_(nodes.size() + 1) {
    const NodePositions positions(nodes);
    std::vector<std::optional<std::size_t>> parents(nodes.size());
    for (std::size_t index = 0; index < nodes.size(); ++index) {
      const AxNodeReading& node = *nodes[index].node;
      if (node.parent_id.kind != CellKind::String) continue;
      parents[index] = positions.find(nodes[index].text(node.parent_id_text));
      if (parents[index]) ++starts_[*parents[index] + 1];
    }
    for (std::size_t index = 1; index < starts_.size(); ++index) starts_[index] += starts_[index - 1];
    children_.resize(starts_.back());
    // The next free place in each parent's range; a copy, because of() needs starts_ unchanged.
    std::vector<std::size_t> filled(starts_.begin(), starts_.end() - 1);
    for (std::size_t index = 0; index < nodes.size(); ++index) {
      if (parents[index]) children_[filled[*parents[index]]++] = index;
    }
  }

  std::span<const std::size_t> of(std::size_t node) const {
    return std::span(children_).subspan(starts_[node], starts_[node + 1] - starts_[node]);
  }

 private:
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> children_;
};

// Walks down from the live regions' own nodes with an explicit stack, so that a deep tree cannot
// exhaust the call stack. Without live regions it skips building the child lists, but still
// returns one flag per node.
std::vector<bool> mark_live_nodes(AxNodes nodes, const NodeSet& live_region_nodes) {
  std::vector<bool> live(nodes.size());
  if (live_region_nodes.empty()) return live;
  std::vector<std::size_t> reached;
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const auto dom_node = nodes[index].node->backend_id.int64();
    if (dom_node && live_region_nodes.contains(*dom_node)) reached.push_back(index);
  }
  const ChildLists children(nodes);
  while (!reached.empty()) {
    const std::size_t index = reached.back();
    reached.pop_back();
    // Nested regions reach a node twice, and ids that name each other as parents would loop
    // forever without this.
    if (live[index]) continue;
    live[index] = true;
    const auto below = children.of(index);
    reached.insert(reached.end(), below.begin(), below.end());
  }
  return live;
}

// An accessibility value after its key: its encoding, or absence.
DigestStream& hash_ax_value(DigestStream& stream, const AxNodeRun& run, std::string_view key, Piece value) {
  stream.text(key);
  // A value that was read begins with a presence byte of 1, so an absent one, hashed as 0, differs
  // from one that is present but empty.
  return value.size == 0 ? stream.byte(0) : stream.encoded(run.bytes(value));
}

void hash_structure(DigestStream& stream, const AxNodeRun& run, const AxNodeReading& node, bool live) {
  stream.byte(node.ignored.bits != 0).text("backendDOMNodeId");
  if (live && node.is_text_role) {
    // Text in a live region may be replaced by a new DOM node, so its id is left out; its role and
    // child count still count.
    stream.text(kLiveTextNodeMarker);
  } else {
    node.backend_id_encoded.size == 0 ? stream.byte(0) : stream.encoded(run.bytes(node.backend_id_encoded));
  }
  hash_ax_value(stream, run, "role", node.role).u64(node.child_count);
}

void hash_properties(DigestStream& stream, const AxNodeRun& run, const AxNodeReading& node, bool live) {
  constexpr std::array<std::string_view, 3> kKeys = {"name", "description", "value"};
  for (std::size_t index = 0; index < kKeys.size(); ++index) {
    if (live) {
      stream.text(kKeys[index]).byte(kLiveTextMarker);
    } else {
      hash_ax_value(stream, run, kKeys[index], node.texts[index]);
    }
  }
  // Properties are hashed for live nodes too. A node without any gets the zero count that an empty
  // array has.
  node.properties.size == 0 ? stream.u64(0) : stream.encoded(run.bytes(node.properties));
}

}  // namespace

std::optional<AxProjection> project_ax_tree(json::View answer, const NodeSet& live_region_nodes) {
  AxReading reading;
  json::read_value(answer, reading);
  return project_ax_tree(reading, live_region_nodes);
}

std::optional<AxProjection> project_ax_tree(const AxReading& answer, const NodeSet& live_region_nodes) {
  // The aliasing constructor makes a pointer that owns nothing. That is enough here, as the tree
  // is gone before the caller's reading can be.
  const auto tree =
      check_ax_tree(std::shared_ptr<const AxReading>(std::shared_ptr<void>(), &answer), live_region_nodes);
  if (!tree) return std::nullopt;
  return AxProjection{hash_ax_structure(*tree), hash_ax_properties(*tree)};
}

std::optional<CheckedAxTree> check_ax_tree(std::shared_ptr<const AxReading> answer, const NodeSet& live_region_nodes) {
  if (!answer->nodes_shape.is_array()) return std::nullopt;
  std::vector<AxNodeRef> nodes;
  for (const auto& run : answer->runs) {
    for (const AxNodeReading& node : run->nodes) {
      if (!is_well_formed(node)) return std::nullopt;
      nodes.push_back({.run = run.get(), .node = &node});
    }
  }
  std::vector<bool> live = mark_live_nodes(nodes, live_region_nodes);
  // The node references point into the runs, so the tree keeps a share of the reading for as long
  // as it lives.
  return CheckedAxTree{std::move(answer), std::move(nodes), std::move(live)};
}

namespace {

using NodeHasher = void (*)(DigestStream&, const AxNodeRun&, const AxNodeReading&, bool live);

// One stream over every node of the tree, in the answer's order.
Digest hash_nodes(const CheckedAxTree& tree, std::string_view stream_name, NodeHasher hash_node) {
  const AxNodes nodes = tree.nodes;
  DigestStream stream(stream_name);
  stream.u64(nodes.size());
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    hash_node(stream, *nodes[index].run, *nodes[index].node, tree.live[index]);
  }
  return stream.finish();
}

}  // namespace

Digest hash_ax_structure(const CheckedAxTree& tree) {
  return hash_nodes(tree, "ax-tree", hash_structure);
}

Digest hash_ax_properties(const CheckedAxTree& tree) {
  return hash_nodes(tree, "ax-properties", hash_properties);
}

}  // namespace galvertine::page_settle
