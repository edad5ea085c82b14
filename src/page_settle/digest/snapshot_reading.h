// A "DOMSnapshot.captureSnapshot" answer as the projection keeps it while the answer is read event by event: the
// columns that it checks or hashes, as cells and digest encodings, and the kind of every member it looks at. A frame's
// reader fills it as it parses the answer, or read_value() from a value that was built whole; either gives the same.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/events.h"
#include "page_settle/digest/answer_cells.h"

namespace galvertine::page_settle {

// The texts to which the columns refer by position. An entry that is not a string has no text.
class StringCells {
 public:
  void clear() { *this = {}; }
  void reserve(std::size_t entries, std::size_t text_bytes) {
    entries_.reserve(std::min(entries, kMaxGuessedElements));
    text_.reserve(text_bytes);
  }
  void add(std::optional<std::string_view> text);
  std::size_t size() const { return entries_.size(); }
  std::optional<std::string_view> at(std::uint64_t position) const;

 private:
  struct Entry {
    std::size_t begin = 0;
    std::size_t size = 0;
    bool is_string = false;
  };
  std::string text_;
  std::vector<Entry> entries_;
};

// A column that lists the few nodes it applies to, {"index": [...], "value": [...]}.
struct RareColumn {
  Cell shape;
  EncodedColumn index;
  EncodedColumn value;
};

inline constexpr std::array<std::string_view, 10> kRareColumnNames = {
    "isClickable", "shadowRootType", "pseudoType", "contentDocumentIndex", "currentSourceURL",
    "originURL",   "textValue",      "inputValue", "inputChecked",         "optionSelected",
};

struct NodeColumns {
  CellColumn parent_index;
  CellColumn node_type;
  CellColumn node_name;
  CellColumn node_value;
  CellColumn backend_node_id;
  RowColumn attributes;
  std::array<RareColumn, kRareColumnNames.size()> rare;

  const RareColumn& rare_column(std::string_view name) const;
};

struct LayoutColumns {
  CellColumn node_index;
  RowColumn styles;
  RowColumn bounds;
  CellColumn paint_orders;
  EncodedColumn stacking_contexts;  // the "index" of "stackingContexts"
};

struct TextBoxColumns {
  EncodedColumn layout_index;
  EncodedColumn bounds;
  EncodedColumn start;
  EncodedColumn length;
};

struct DocumentReading {
  Cell shape;
  Cell scroll_offset_x;
  Cell scroll_offset_y;
  Cell nodes_shape;
  NodeColumns nodes;
  Cell layout_shape;
  LayoutColumns layout;
  // Missing, and the columns empty, in a reading without text boxes.
  Cell text_boxes_shape;
  TextBoxColumns text_boxes;
};

// What a reading keeps of each document. A reader that never looks at the boxes of the texts can leave them out: on a
// page of much text they are a third of the reading.
enum class SnapshotParts { All, WithoutTextBoxes };

class SnapshotReading final : public json::ValueSink {
 public:
  explicit SnapshotReading(SnapshotParts parts = SnapshotParts::All);
  ~SnapshotReading() override;
  SnapshotReading(const SnapshotReading&) = delete;
  SnapshotReading& operator=(const SnapshotReading&) = delete;

  json::ValueReader& start() override;
  void finish() override { complete_ = true; }
  bool may_read_apart() const override { return true; }
  // Whether a whole answer was read into it.
  bool is_complete() const { return complete_; }

  Cell shape;
  Cell strings_shape;
  StringCells strings;
  Cell documents_shape;
  // Where each stays while its columns are read apart and the next is read.
  std::deque<DocumentReading> documents;

 private:
  class Readers;
  std::unique_ptr<Readers> readers_;
  bool complete_ = false;
};

}  // namespace galvertine::page_settle
