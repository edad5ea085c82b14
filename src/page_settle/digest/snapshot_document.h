// One document of a "DOMSnapshot.captureSnapshot" answer, with its columns checked and turned into rows. Everything
// here is a view into the answer's reading, which must outlive it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/view.h"
#include "page_settle/digest/snapshot_reading.h"
#include "page_settle/node_set.h"
#include "page_settle/probe_failure.h"

namespace galvertine::page_settle {

// The styles that a snapshot must be asked for. A layout row lists their values in this order.
inline constexpr std::array<std::string_view, 16> kComputedStyles = {
    "cursor", "display", "opacity",     "visibility", "pointer-events", "touch-action", "filter",  "content-visibility",
    "width",  "height",  "user-select", "position",   "overflow-x",     "overflow-y",   "z-index", "transform",
};

// The texts of a snapshot built whole, to which its columns refer by index.
class StringTable {
 public:
  explicit StringTable(json::View strings) : strings_(strings) {}

  std::optional<std::string_view> find(json::View index) const {
    const auto position = index.uint64();
    return position ? strings_[*position].string() : std::nullopt;
  }

  // Where a text may be absent or empty, Chrome writes -1.
  std::optional<std::string_view> find_nullable(json::View index) const {
    return index.int64() == -1 ? std::string_view() : find(index);
  }

  std::string_view text(json::View index) const { return find(index).value_or(""); }

 private:
  json::View strings_;
};

// The same of a snapshot's reading.
class SnapshotStrings {
 public:
  explicit SnapshotStrings(const StringCells& strings) : strings_(&strings) {}

  std::optional<std::string_view> find(Cell index) const {
    const auto position = index.uint64();
    return position ? strings_->at(*position) : std::nullopt;
  }

  std::optional<std::string_view> find_nullable(Cell index) const {
    return index.int64() == -1 ? std::string_view() : find(index);
  }

  std::string_view text(Cell index) const { return find(index).value_or(""); }

 private:
  const StringCells* strings_;
};

// Rows of cells, such as those of the styles, compared by what they hold: most elements of a page share their computed
// styles, so that what is made of a row can be made once for each distinct row. A cell's text depends on nothing but
// its kind and bits.
struct CellRowHash {
  std::size_t operator()(std::span<const Cell> row) const;
};
struct CellRowEqual {
  bool operator()(std::span<const Cell> left, std::span<const Cell> right) const;
};
// How many distinct rows are kept at most; past it, what is made of a row is made each time.
inline constexpr std::size_t kMaxKeptRows = 4096;

struct SnapshotAttribute {
  std::string_view name;
  std::string_view value;
};

struct SnapshotNode {
  std::optional<std::size_t> parent;  // always an earlier node
  std::uint64_t type = 0;
  std::string_view name;
  std::string_view value;
  BackendNodeId backend_id = 0;
  std::vector<SnapshotAttribute> attributes;
  // Chrome calls it clickable, or it is a shadow root, a pseudo-element, a frame's owner or an image.
  bool has_rare_data = false;

  bool is_element() const { return type == 1; }
  bool is_text() const { return type == 3; }
};

struct LayoutRow {
  std::size_t node = 0;
  std::span<const Cell> styles;  // string indices; the document node has none
  std::span<const Cell> bounds;
};

struct SnapshotDocument {
  const DocumentReading* source;  // for the columns that need no checking
  SnapshotStrings strings;
  std::vector<SnapshotNode> nodes;
  std::vector<LayoutRow> layout;
};

// A document is read in two halves that ask nothing of each other, so that they can be read at once: the nodes with
// their attributes and relations, and the layout's rows. Of two faults, the nodes' is the one that the document has.
Result<std::vector<SnapshotNode>, ProbeFailure> read_snapshot_nodes(const DocumentReading& document,
                                                                    SnapshotStrings strings);
Result<std::vector<LayoutRow>, ProbeFailure> read_snapshot_layout(const DocumentReading& document,
                                                                  SnapshotStrings strings);
Result<SnapshotDocument, ProbeFailure> join_snapshot_document(const DocumentReading& document, SnapshotStrings strings,
                                                              Result<std::vector<SnapshotNode>, ProbeFailure> nodes,
                                                              Result<std::vector<LayoutRow>, ProbeFailure> layout);

}  // namespace galvertine::page_settle
