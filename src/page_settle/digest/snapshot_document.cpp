#include "page_settle/digest/snapshot_document.h"

#include <algorithm>
#include <cmath>

namespace galvertine::page_settle {
namespace {

using Checked = Result<void, ProbeFailure>;

constexpr std::size_t kBoundsLength = 4;
constexpr std::array<std::string_view, 5> kNodeColumns = {"parentIndex", "nodeType", "nodeName", "nodeValue",
                                                          "backendNodeId"};
constexpr std::array<std::string_view, 6> kRareDataColumns = {"isClickable",          "shadowRootType",   "pseudoType",
                                                              "contentDocumentIndex", "currentSourceURL", "originURL"};

bool is_finite_number(json::View value) {
  const auto number = value.number();
  return number && std::isfinite(*number);
}

bool has_length(json::View column, std::size_t length) {
  return column.array() && column.array()->size() == length;
}

Result<std::size_t, ProbeFailure> count_nodes(json::View columns) {
  if (!std::ranges::all_of(kNodeColumns, [&](auto name) { return columns[name].array() != nullptr; })) {
    return fail(ProbeFailure::NodeColumns);
  }
  if (!columns["attributes"].array()) return fail(ProbeFailure::NodeAttributeColumn);
  const std::size_t count = columns["parentIndex"].elements().size();
  if (count == 0 || !std::ranges::all_of(kNodeColumns, [&](auto name) { return has_length(columns[name], count); })) {
    return fail(ProbeFailure::NodeColumns);
  }
  return count;
}

// Leaves parents unchecked: an impossible one is a fault of its own, which ranks after those of the attributes.
Result<std::vector<SnapshotNode>, ProbeFailure> read_nodes(json::View columns, StringTable strings) {
  std::vector<SnapshotNode> nodes(TRY(count_nodes(columns)));
  const json::View parents = columns["parentIndex"];
  const json::View types = columns["nodeType"];
  const json::View names = columns["nodeName"];
  const json::View values = columns["nodeValue"];
  const json::View backend_ids = columns["backendNodeId"];
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const auto parent = parents[index].int64();
    const auto type = types[index].uint64();
    const auto name = strings.find(names[index]);
    const auto value = strings.find_nullable(values[index]);
    const auto backend_id = backend_ids[index].int64();
    if (!parent || !type || !name || !value || !backend_id) return fail(ProbeFailure::NodeColumns);
    nodes[index] = {.type = *type, .name = *name, .value = *value, .backend_id = *backend_id};
    if (*parent != -1) nodes[index].parent = static_cast<std::size_t>(*parent);
  }
  return nodes;
}

Result<std::vector<SnapshotAttribute>, ProbeFailure> read_attribute_row(json::View row, StringTable strings) {
  if (!row.array()) return fail(ProbeFailure::NodeAttributeRow);
  const auto entries = row.elements();
  if (entries.size() % 2 != 0) return fail(ProbeFailure::NodeAttributeArity);
  std::vector<SnapshotAttribute> attributes;
  attributes.reserve(entries.size() / 2);
  for (std::size_t index = 0; index < entries.size(); index += 2) {
    const auto name = strings.find(entries[index]);
    if (!name) return fail(ProbeFailure::NodeAttributeNameIndex);
    const auto value = strings.find_nullable(entries[index + 1]);
    if (!value) return fail(ProbeFailure::NodeAttributeValueIndex);
    attributes.push_back({*name, *value});
  }
  return attributes;
}

Checked read_attributes(json::View rows, StringTable strings, std::span<SnapshotNode> nodes) {
  if (!has_length(rows, nodes.size())) return fail(ProbeFailure::NodeAttributeColumn);
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    nodes[index].attributes = TRY(read_attribute_row(rows[index], strings));
  }
  return {};
}

Checked read_relations(json::View columns, std::span<SnapshotNode> nodes) {
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    if (nodes[index].parent >= index) return fail(ProbeFailure::NodeRelations);
  }
  for (const std::string_view name : kRareDataColumns) {
    const json::View column = columns[name];
    if (column.exists() && !column["index"].array()) return fail(ProbeFailure::NodeRelations);
    for (const json::View entry : column["index"].elements()) {
      const auto index = entry.uint64();
      if (!index || *index >= nodes.size()) return fail(ProbeFailure::NodeRelations);
      nodes[*index].has_rare_data = true;
    }
  }
  return {};
}

bool are_paint_orders(json::View column, std::size_t row_count) {
  return has_length(column, row_count) &&
         std::ranges::all_of(column.elements(), [](json::View order) { return order.uint64().has_value(); });
}

bool are_styles(json::View row, StringTable strings) {
  return row.array() &&
         std::ranges::all_of(row.elements(), [&](json::View index) { return strings.find(index).has_value(); });
}

bool are_bounds(json::View row) {
  return has_length(row, kBoundsLength) && std::ranges::all_of(row.elements(), is_finite_number);
}

Result<std::vector<LayoutRow>, ProbeFailure> read_layout(json::View columns, StringTable strings,
                                                         std::size_t node_count) {
  if (!columns.object()) return fail(ProbeFailure::DocumentEnvelope);
  const json::View nodes = columns["nodeIndex"];
  const json::View styles = columns["styles"];
  const json::View bounds = columns["bounds"];
  const json::View paint_orders = columns["paintOrders"];
  std::vector<LayoutRow> rows(nodes.elements().size());
  if (!nodes.array() || !has_length(styles, rows.size()) || !has_length(bounds, rows.size()) ||
      (paint_orders.exists() && !are_paint_orders(paint_orders, rows.size()))) {
    return fail(ProbeFailure::LayoutColumns);
  }
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const auto node = nodes[index].uint64();
    if (!node || *node >= node_count || !are_styles(styles[index], strings) || !are_bounds(bounds[index])) {
      return fail(ProbeFailure::LayoutColumns);
    }
    rows[index] = {*node, styles[index].elements(), bounds[index].elements()};
  }
  return rows;
}

}  // namespace

Result<SnapshotDocument, ProbeFailure> read_snapshot_document(json::View document, StringTable strings) {
  const json::View columns = document["nodes"];
  if (!is_finite_number(document["scrollOffsetX"]) || !is_finite_number(document["scrollOffsetY"]) ||
      !columns.object()) {
    return fail(ProbeFailure::DocumentEnvelope);
  }
  std::vector<SnapshotNode> nodes = TRY(read_nodes(columns, strings));
  TRY(read_attributes(columns["attributes"], strings, nodes));
  TRY(read_relations(columns, nodes));
  std::vector<LayoutRow> layout = TRY(read_layout(document["layout"], strings, nodes.size()));
  return SnapshotDocument{document, strings, std::move(nodes), std::move(layout)};
}

}  // namespace galvertine::page_settle
