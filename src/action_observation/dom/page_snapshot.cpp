#include "action_observation/dom/page_snapshot.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "action_observation/dom/page_text.h"
#include "json/events.h"

namespace galvertine::action_observation {
namespace {

using page_settle::Cell;

// What a column holds at `row`: missing past its end.
Cell cell_at(std::span<const Cell> cells, std::size_t row) {
  return row < cells.size() ? cells[row] : Cell{};
}

std::span<const Cell> row_at(const page_settle::RowColumn& column, std::size_t row) {
  return row < column.rows.size() ? column.row(row) : std::span<const Cell>();
}

// Calls `visit(node, row)` for each row of a column of node indices.
template <class Visit>
void for_listed_nodes(std::span<const Cell> indices, std::span<SnapshotNode> nodes, Visit visit) {
  for (std::size_t row = 0; row < indices.size(); ++row) {
    const auto index = indices[row].uint64();
    if (index && *index < nodes.size()) visit(nodes[*index], row);
  }
}

// Chrome lists only the nodes for which the state holds.
void read_state(const page_settle::RareColumn& column, std::span<SnapshotNode> nodes,
                std::optional<bool> SnapshotNode::* state) {
  if (!column.index.shape.is_array()) return;
  for (SnapshotNode& node : nodes) node.*state = false;
  for_listed_nodes(column.index.heads, nodes, [&](SnapshotNode& node, std::size_t) { node.*state = true; });
}

std::unique_ptr<page_settle::SnapshotReading> read_whole(const json::Value& answer) {
  auto reading = std::make_unique<page_settle::SnapshotReading>(kSnapshotParts);
  json::read_value(answer, *reading);
  return reading;
}

}  // namespace

std::optional<std::string_view> SnapshotNode::attribute(std::string_view attribute_name) const {
  const auto found = std::ranges::find(attributes, attribute_name, &page_settle::SnapshotAttribute::name);
  return found == attributes.end() ? std::nullopt : std::optional(found->value);
}

bool SnapshotNode::is_sensitive() const {
  return is_sensitive_type(attribute("type")) || asks_for_secret(attribute("autocomplete")) || masked;
}

PageSnapshot::PageSnapshot(const json::Value& answer) : PageSnapshot(*read_whole(answer)) {}

PageSnapshot::PageSnapshot(page_settle::SnapshotReading& answer) : texts_(std::move(answer.strings)) {
  if (!answer.strings_shape.is_array()) return;
  if (!answer.documents.empty()) {
    const page_settle::DocumentReading& document = answer.documents.front();
    window_scroll_ = {.x = document.scroll_offset_x.number().value_or(0),
                      .y = document.scroll_offset_y.number().value_or(0)};
  }
  for (const page_settle::DocumentReading& document : answer.documents) {
    const std::size_t first = nodes_.size();
    read_nodes(document.nodes);
    read_rare_columns(document.nodes, std::span(nodes_).subspan(first));
    read_layout(document.layout, std::span(nodes_).subspan(first));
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

void PageSnapshot::read_nodes(const page_settle::NodeColumns& columns) {
  const std::span<const Cell> ids = columns.backend_node_id.cells;
  const std::span<const Cell> types = columns.node_type.cells;
  const std::span<const Cell> names = columns.node_name.cells;
  const std::span<const Cell> texts = columns.node_value.cells;
  const std::span<const Cell> parents = columns.parent_index.cells;
  // Without its attributes a password could not be told from any other value.
  const std::size_t count = std::min(ids.size(), columns.attributes.rows.size());

  const std::size_t first = nodes_.size();
  nodes_.resize(first + count);
  for (std::size_t row = 0; row < count; ++row) {
    SnapshotNode& node = nodes_[first + row];
    node.id = ids[row].int64().value_or(0);
    node.type = static_cast<NodeType>(cell_at(types, row).int64().value_or(0));
    node.name = strings_.text(cell_at(names, row));
    node.text = strings_.text(cell_at(texts, row));
    node.end = first + row + 1;
    if (const auto parent = cell_at(parents, row).uint64(); parent && *parent < row) node.parent = first + *parent;
    const std::span<const Cell> list = columns.attributes.row(row);
    for (std::size_t at = 0; at + 1 < list.size(); at += 2) {
      node.attributes.push_back({strings_.text(list[at]), strings_.text(list[at + 1])});
    }
  }
}

void PageSnapshot::read_rare_columns(const page_settle::NodeColumns& columns, std::span<SnapshotNode> nodes) const {
  for (const page_settle::RareColumn* column :
       {&columns.rare_column("inputValue"), &columns.rare_column("textValue")}) {
    for_listed_nodes(column->index.heads, nodes, [&](SnapshotNode& node, std::size_t row) {
      if (!node.input_value) node.input_value = strings_.find(cell_at(column->value.heads, row));
    });
  }
  read_state(columns.rare_column("inputChecked"), nodes, &SnapshotNode::checked);
  read_state(columns.rare_column("optionSelected"), nodes, &SnapshotNode::selected);
  for_listed_nodes(columns.rare_column("shadowRootType").index.heads, nodes,
                   [](SnapshotNode& node, std::size_t) { node.is_in_shadow_tree = true; });
}

void PageSnapshot::read_layout(const page_settle::LayoutColumns& columns, std::span<SnapshotNode> nodes) const {
  for_listed_nodes(columns.node_index.cells, nodes, [&](SnapshotNode& node, std::size_t row) {
    const std::span<const Cell> styles = row_at(columns.styles, row);
    node.masked = node.masked || masks_characters(strings_.find(cell_at(styles, kTextSecurityStyle)));
    const std::span<const Cell> bounds = row_at(columns.bounds, row);
    if (node.is_visible() || bounds.size() < 4) return;
    const auto number = [&](std::size_t at) { return bounds[at].number().value_or(0); };
    node.bounds = Rect{number(0), number(1), number(2), number(3)};
    const auto clips = [&](std::size_t at) {
      return strings_.find(cell_at(styles, at)).value_or("visible") != "visible";
    };
    node.clips_overflow = clips(0) || clips(1);
  });
}

}  // namespace galvertine::action_observation
