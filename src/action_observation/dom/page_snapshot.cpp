#include "action_observation/dom/page_snapshot.h"

#include <algorithm>

#include "action_observation/dom/page_text.h"

namespace galvertine::action_observation {
namespace {

// Calls `visit(node, row)` for each row of a column of node indices.
template <class Visit>
void for_listed_nodes(json::View indices, std::span<SnapshotNode> nodes, Visit visit) {
  for (std::size_t row = 0; row < indices.elements().size(); ++row) {
    const auto index = indices[row].uint64();
    if (index && *index < nodes.size()) visit(nodes[*index], row);
  }
}

// Chrome lists only the nodes for which the state holds.
void read_state(json::View column, std::span<SnapshotNode> nodes, std::optional<bool> SnapshotNode::* state) {
  if (!column["index"].array()) return;
  for (SnapshotNode& node : nodes) node.*state = false;
  for_listed_nodes(column["index"], nodes, [&](SnapshotNode& node, std::size_t) { node.*state = true; });
}

}  // namespace

std::optional<std::string_view> SnapshotNode::attribute(std::string_view attribute_name) const {
  const auto found = std::ranges::find(attributes, attribute_name, &page_settle::SnapshotAttribute::name);
  return found == attributes.end() ? std::nullopt : std::optional(found->value);
}

bool SnapshotNode::is_sensitive() const {
  return is_sensitive_type(attribute("type")) || asks_for_secret(attribute("autocomplete")) || masked;
}

PageSnapshot::PageSnapshot(json::Value answer) : texts_(json::take(answer, "strings")) {
  if (!texts_.is_array()) return;
  const json::View documents = json::View(answer)["documents"];
  window_scroll_ = {.x = documents[0]["scrollOffsetX"].number().value_or(0),
                    .y = documents[0]["scrollOffsetY"].number().value_or(0)};
  for (const json::View document : documents.elements()) {
    const std::size_t first = nodes_.size();
    read_nodes(document["nodes"]);
    read_rare_columns(document["nodes"], std::span(nodes_).subspan(first));
    read_layout(document["layout"], std::span(nodes_).subspan(first));
  }
  positions_.reserve(nodes_.size());
  for (std::size_t at = nodes_.size(); at-- > 0;) {
    const SnapshotNode& node = nodes_[at];
    positions_[node.id] = at;
    if (node.parent) nodes_[*node.parent].end = std::max(nodes_[*node.parent].end, node.end);
  }
}

const SnapshotNode* PageSnapshot::find(BackendNodeId id) const {
  const auto found = positions_.find(id);
  return found == positions_.end() ? nullptr : &nodes_[found->second];
}

std::optional<std::string> PageSnapshot::text_of(const SnapshotNode& node) const {
  TextCollector collector;
  for (std::size_t at = position(node); at < node.end && !collector.is_full();) {
    const SnapshotNode& below = nodes_[at];
    if (below.type == NodeType::Text) collector.add(below.text);
    at = holds_code(below.name) ? below.end : at + 1;
  }
  return collector.text();
}

void PageSnapshot::read_nodes(json::View columns) {
  const json::View ids = columns["backendNodeId"];
  const json::View types = columns["nodeType"];
  const json::View names = columns["nodeName"];
  const json::View texts = columns["nodeValue"];
  const json::View parents = columns["parentIndex"];
  const json::View attributes = columns["attributes"];
  // Without its attributes a password could not be told from any other value.
  const std::size_t count = std::min(ids.elements().size(), attributes.elements().size());

  const std::size_t first = nodes_.size();
  nodes_.resize(first + count);
  for (std::size_t row = 0; row < count; ++row) {
    SnapshotNode& node = nodes_[first + row];
    node.id = ids[row].int64().value_or(0);
    node.type = static_cast<NodeType>(types[row].int64().value_or(0));
    node.name = strings_.text(names[row]);
    node.text = strings_.text(texts[row]);
    node.end = first + row + 1;
    if (const auto parent = parents[row].uint64(); parent && *parent < row) node.parent = first + *parent;
    const auto list = attributes[row].elements();
    for (std::size_t at = 0; at + 1 < list.size(); at += 2) {
      node.attributes.push_back({strings_.text(list[at]), strings_.text(list[at + 1])});
    }
  }
}

void PageSnapshot::read_rare_columns(json::View columns, std::span<SnapshotNode> nodes) const {
  for (const json::View column : {columns["inputValue"], columns["textValue"]}) {
    for_listed_nodes(column["index"], nodes, [&](SnapshotNode& node, std::size_t row) {
      if (!node.input_value) node.input_value = strings_.find(column["value"][row]);
    });
  }
  read_state(columns["inputChecked"], nodes, &SnapshotNode::checked);
  read_state(columns["optionSelected"], nodes, &SnapshotNode::selected);
  for_listed_nodes(columns["shadowRootType"]["index"], nodes,
                   [](SnapshotNode& node, std::size_t) { node.is_in_shadow_tree = true; });
}

void PageSnapshot::read_layout(json::View columns, std::span<SnapshotNode> nodes) const {
  const json::View all_bounds = columns["bounds"];
  const json::View styles = columns["styles"];
  for_listed_nodes(columns["nodeIndex"], nodes, [&](SnapshotNode& node, std::size_t row) {
    node.masked = node.masked || masks_characters(strings_.find(styles[row][kTextSecurityStyle]));
    const json::View bounds = all_bounds[row];
    if (node.is_visible() || bounds.elements().size() < 4) return;
    const auto number = [&](std::size_t at) { return bounds[at].number().value_or(0); };
    node.bounds = Rect{number(0), number(1), number(2), number(3)};
    const auto clips = [&](std::size_t at) { return strings_.find(styles[row][at]).value_or("visible") != "visible"; };
    node.clips_overflow = clips(0) || clips(1);
  });
}

}  // namespace galvertine::action_observation
