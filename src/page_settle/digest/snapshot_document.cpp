/*
 * Turns the columns of one document into rows of nodes and of layout, and stops at the first fault
 * with the failure that names its kind. read_snapshot_nodes goes through the envelope, the node
 * cells, the attributes and the relations in that order, which decides the fault that is reported.
 * read_snapshot_layout needs nothing of that but a count, so it can run before or beside it.
 * join_snapshot_document then puts the halves together. The rows copy no text: their names,
 * values, styles and bounds are views into the reading.
 */
#include "page_settle/digest/snapshot_document.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include <boost/unordered/unordered_flat_set.hpp>

namespace galvertine::page_settle {
namespace {

using Checked = Result<void, ProbeFailure>;

constexpr std::size_t kBoundsLength = 4;
constexpr std::array<std::string_view, 6> kRareDataColumns = {"isClickable",          "shadowRootType",   "pseudoType",
                                                              "contentDocumentIndex", "currentSourceURL", "originURL"};

// Every integer is finite. The boxes of a large page are tested a million times.
bool is_finite_number(Cell value) {
  if (value.kind == CellKind::Int64 || value.kind == CellKind::UInt64) return true;
  // A cell is packed: its bits are read out by value, for `bit_cast` would bind a reference to them where they stand.
  const std::uint64_t bits = value.bits;
  return value.kind == CellKind::Double && std::isfinite(std::bit_cast<double>(bits));
}

// An absent column has no cells, so without the test of its shape it would pass for a column of
// length 0.
bool has_length(const CellColumn& column, std::size_t length) {
  return column.shape.is_array() && column.cells.size() == length;
}

bool has_length(const RowColumn& column, std::size_t length) {
  return column.shape.is_array() && column.rows.size() == length;
}

// The columns that hold one cell for each node. The attributes hold a row for each and are checked
// apart.
std::array<const CellColumn*, 5> node_columns(const NodeColumns& columns) {
  return {&columns.parent_index, &columns.node_type, &columns.node_name, &columns.node_value, &columns.backend_node_id};
}

// The shapes of all columns are tested before any length. With columns of 3, 3, 3, 3 and 2 cells,
// the fault is NodeAttributeColumn if the attributes are no array, and NodeColumns otherwise. A
// document without nodes is refused too.
Result<std::size_t, ProbeFailure> count_nodes(const NodeColumns& columns) {
  const auto cell_columns = node_columns(columns);
  if (!std::ranges::all_of(cell_columns, [](const CellColumn* column) { return column->shape.is_array(); })) {
    return fail(ProbeFailure::NodeColumns);
  }
  if (!columns.attributes.shape.is_array()) return fail(ProbeFailure::NodeAttributeColumn);
  const std::size_t count = columns.parent_index.cells.size();
  if (count == 0 ||
      !std::ranges::all_of(cell_columns, [&](const CellColumn* column) { return has_length(*column, count); })) {
    return fail(ProbeFailure::NodeColumns);
  }
  return count;
}

// Leaves parents unchecked: an impossible one is a fault of its own, which ranks after those of the attributes.
Result<std::vector<SnapshotNode>, ProbeFailure> read_nodes(const NodeColumns& columns, SnapshotStrings strings) {
  // count_nodes has found the five columns equally long, so one index serves for all of them
  // below.
  std::vector<SnapshotNode> nodes(TRY(count_nodes(columns)));
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const auto parent = columns.parent_index.cells[index].int64();
    const auto type = columns.node_type.cells[index].uint64();
    const auto name = strings.find(columns.node_name.cells[index]);
    const auto value = strings.find_nullable(columns.node_value.cells[index]);
    const auto backend_id = columns.backend_node_id.cells[index].int64();
    if (!parent || !type || !name || !value || !backend_id) return fail(ProbeFailure::NodeColumns);
    nodes[index] = {.type = *type, .name = *name, .value = *value, .backend_id = *backend_id};
    // A parent of -1 leaves the field empty. Any other negative number turns into a huge one,
    // which read_relations refuses because it is not below the node's own index.
    if (*parent != -1) nodes[index].parent = static_cast<std::size_t>(*parent);
  }
  return nodes;
}

// A row alternates names and values: [4, 9, 5, -1] gives two attributes, the second with an empty
// value. Only a value may be -1; a name must be found among the strings.
Result<std::vector<SnapshotAttribute>, ProbeFailure> read_attribute_row(const RowColumn& rows, std::size_t row,
                                                                        SnapshotStrings strings) {
  if (!rows.rows[row].is_array) return fail(ProbeFailure::NodeAttributeRow);
  const auto entries = rows.row(row);
  // The loop reads entries in pairs, so an odd count must be refused first: of three entries, the
  // last step would read a fourth.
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

Checked read_attributes(const RowColumn& rows, SnapshotStrings strings, std::span<SnapshotNode> nodes) {
  // count_nodes tested only that this column is an array. Its length must match before the loop
  // uses node indices as row numbers.
  if (!has_length(rows, nodes.size())) return fail(ProbeFailure::NodeAttributeColumn);
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    nodes[index].attributes = TRY(read_attribute_row(rows, index, strings));
  }
  return {};
}

Checked read_relations(const NodeColumns& columns, std::span<SnapshotNode> nodes) {
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    // An empty parent compares as less than any index, so a node without a parent passes. Node 0
    // can have none, and node 2 may name 0 or 1 but not itself. As each parent comes earlier, one
    // pass in order meets parents before their children, and no cycle is possible.
    if (nodes[index].parent >= index) return fail(ProbeFailure::NodeRelations);
  }
  for (const std::string_view name : kRareDataColumns) {
    const RareColumn& column = columns.rare_column(name);
    // A rare column may be absent, and then has no entries to go through. One that is there must
    // have an index, whose entries are node numbers.
    if (column.shape.exists() && !column.index.shape.is_array()) return fail(ProbeFailure::NodeRelations);
    for (const Cell entry : column.index.heads) {
      const auto index = entry.uint64();
      if (!index || *index >= nodes.size()) return fail(ProbeFailure::NodeRelations);
      nodes[*index].has_rare_data = true;
    }
  }
  return {};
}

bool are_paint_orders(const CellColumn& column, std::size_t row_count) {
  return has_length(column, row_count) &&
         std::ranges::all_of(column.cells, [](Cell order) { return order.uint64().has_value(); });
}

// Each distinct row of styles is looked up once.
class StyleRowCheck {
 public:
  explicit StyleRowCheck(SnapshotStrings strings) : strings_(strings) {}

  bool are_styles(const RowColumn& rows, std::size_t row) {
    // This comes before the shortcuts because they compare cells alone, and a row that is no array
    // could look like an empty one.
    if (!rows.rows[row].is_array) return false;
    const std::span<const Cell> styles = rows.row(row);
    // Neighbouring elements mostly share their styles.
    if (CellRowEqual()(styles, last_)) return true;
    // Only rows whose every index was found are remembered, so a hit needs no second lookup. Past
    // kMaxKeptRows, a new row is still checked in full but no longer kept here; last_ goes on
    // sparing its direct repeats.
    if (!checked_.contains(styles)) {
      if (!std::ranges::all_of(styles, [&](Cell index) { return strings_.find(index).has_value(); })) return false;
      if (checked_.size() < kMaxKeptRows) checked_.insert(styles);
    }
    last_ = styles;
    return true;
  }

 private:
  SnapshotStrings strings_;
  // The row checked last, which the next one is likely to repeat.
  std::span<const Cell> last_;
  // The keys are views of the reading's cells, not copies, so the columns must not change while
  // the check is in use.
  boost::unordered_flat_set<std::span<const Cell>, CellRowHash, CellRowEqual> checked_;
};

bool are_bounds(const RowColumn& rows, std::size_t row) {
  return rows.rows[row].is_array && rows.row(row).size() == kBoundsLength &&
         std::ranges::all_of(rows.row(row), is_finite_number);
}

// A layout that is no object counts as a fault of the envelope; whatever is wrong inside it is a
// fault of the columns. Unlike the nodes, the layout may have no rows.
Result<std::vector<LayoutRow>, ProbeFailure> read_layout(const DocumentReading& document, SnapshotStrings strings,
                                                         std::size_t node_count) {
  if (!document.layout_shape.is_object()) return fail(ProbeFailure::DocumentEnvelope);
  const LayoutColumns& columns = document.layout;
  std::vector<LayoutRow> rows(columns.node_index.cells.size());
  // The node index sets the length that the other columns must have. Paint orders may be missing
  // altogether, but if they are there, each row needs one.
  if (!columns.node_index.shape.is_array() || !has_length(columns.styles, rows.size()) ||
      !has_length(columns.bounds, rows.size()) ||
      (columns.paint_orders.shape.exists() && !are_paint_orders(columns.paint_orders, rows.size()))) {
    return fail(ProbeFailure::LayoutColumns);
  }
  StyleRowCheck styles(strings);
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const auto node = columns.node_index.cells[index].uint64();
    if (!node || *node >= node_count || !styles.are_styles(columns.styles, index) ||
        !are_bounds(columns.bounds, index)) {
      return fail(ProbeFailure::LayoutColumns);
    }
    rows[index] = {*node, columns.styles.row(index), columns.bounds.row(index)};
  }
  return rows;
}

}  // namespace

// Built from the length, kinds and bits alone, which are what CellRowEqual compares, so equal rows
// get equal hashes. Bits 5 of kind 1 and bits 4 of kind 2 add up to the same 6; such a collision
// costs time only, since the comparison tells them apart.
std::size_t CellRowHash::operator()(std::span<const Cell> row) const {
  std::uint64_t hash = row.size();
  for (const Cell cell : row) {
    hash = (hash ^ (cell.bits + std::to_underlying(cell.kind))) * 0x100000001b3;
    // A product carries only upwards, so the shift brings the high bits back down to where they
    // affect the low ones.
    hash ^= hash >> 29;
  }
  return hash;
}

// Stricter than equality of numbers: the same number in two kinds makes two distinct rows, which
// costs one more lookup and changes no result.
bool CellRowEqual::operator()(std::span<const Cell> left, std::span<const Cell> right) const {
  return std::ranges::equal(left, right,
                            [](Cell one, Cell other) { return one.kind == other.kind && one.bits == other.bits; });
}

Result<std::vector<SnapshotNode>, ProbeFailure> read_snapshot_nodes(const DocumentReading& document,
                                                                    SnapshotStrings strings) {
  if (!is_finite_number(document.scroll_offset_x) || !is_finite_number(document.scroll_offset_y) ||
      !document.nodes_shape.is_object()) {
    return fail(ProbeFailure::DocumentEnvelope);
  }
  std::vector<SnapshotNode> nodes = TRY(read_nodes(document.nodes, strings));
  // The attributes and relations are written into the nodes already made, so read_nodes must have
  // succeeded first.
  TRY(read_attributes(document.nodes.attributes, strings, nodes));
  TRY(read_relations(document.nodes, nodes));
  return nodes;
}

// The nodes' count is that of their first column, which all others have when the nodes can be read.
Result<std::vector<LayoutRow>, ProbeFailure> read_snapshot_layout(const DocumentReading& document,
                                                                  SnapshotStrings strings) {
  // This count may be wrong when the nodes are faulty, but join_snapshot_document then reports the
  // nodes' fault and drops the layout.
  return read_layout(document, strings, document.nodes.parent_index.cells.size());
}

Result<SnapshotDocument, ProbeFailure> join_snapshot_document(const DocumentReading& document, SnapshotStrings strings,
                                                              Result<std::vector<SnapshotNode>, ProbeFailure> nodes,
                                                              Result<std::vector<LayoutRow>, ProbeFailure> layout) {
  if (!nodes) return fail(nodes.error());
  if (!layout) return fail(layout.error());
  // The result keeps the document's address, so the document must neither move nor go away while
  // it is used.
  return SnapshotDocument{&document, strings, *std::move(nodes), *std::move(layout)};
}

}  // namespace galvertine::page_settle
