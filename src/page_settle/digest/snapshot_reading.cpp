/*
 * Fills a SnapshotReading with the columns and strings of an answer while its JSON is being read.
 * Each reader is pointed by target() at the place it must fill, then hands out a reader for each
 * member it keeps and nullptr for the others. The readers are members of one another and are used
 * again for each column and document, so a reader has one target at a time. Nothing is judged
 * here: shapes and cells are only recorded, for the checks that come later.
 */
#include "page_settle/digest/snapshot_reading.h"

#include <algorithm>

namespace galvertine::page_settle {
namespace {

// The opening of an object whose members fill one record of columns: each target() starts the record afresh, and
// names the cell that keeps what kind of value the object was.
template <class Columns>
class ColumnsReader : public ObjectValueReader {
 public:
  // Emptying the record makes a repeated member replace the earlier one instead of adding to it.
  // It is emptied in place, so a shape cell that lies inside it, as that of a RareColumn does,
  // keeps its address.
  json::ValueReader* target(Cell& shape, Columns& columns) {
    columns = {};
    columns_ = &columns;
    set_shape(shape);
    return this;
  }

 protected:
  Columns& columns() const { return *columns_; }

 private:
  Columns* columns_ = nullptr;
};

class RareColumnReader final : public ColumnsReader<RareColumn> {
 public:
  json::ValueReader* target(RareColumn& column) { return ColumnsReader::target(column.shape, column); }
  json::ValueReader* member(std::string_view name) override {
    if (name == "index") return encoded_.target(columns().index);
    if (name == "value") return encoded_.target(columns().value);
    return nullptr;
  }

 private:
  EncodedColumnReader encoded_;
};

class NodesReader final : public ColumnsReader<NodeColumns> {
 public:
  json::ValueReader* member(std::string_view name) override {
    if (name == "parentIndex") return cells_.target(columns().parent_index);
    if (name == "nodeType") return cells_.target(columns().node_type);
    if (name == "nodeName") return cells_.target(columns().node_name);
    if (name == "nodeValue") return cells_.target(columns().node_value);
    if (name == "backendNodeId") return cells_.target(columns().backend_node_id);
    // Attributes have a row for each node, so the count of the cell column read last is passed
    // along. Which column that was depends on the order of the members; whether the lengths truly
    // match is tested in read_attributes.
    if (name == "attributes") return rows_.target(columns().attributes, cells_.last_count());
    const auto rare = std::ranges::find(kRareColumnNames, name);
    if (rare == kRareColumnNames.end()) return nullptr;
    // The position of the name in kRareColumnNames is the slot in the array: the third name fills
    // rare[2]. NodeColumns::rare_column finds it again in the same way.
    return rare_.target(columns().rare[rare - kRareColumnNames.begin()]);
  }

 private:
  CellColumnReader cells_;
  RowColumnReader rows_;
  RareColumnReader rare_;
};

// Of "stackingContexts", only what its "index" holds is kept.
class StackingContextsReader final : public ColumnsReader<EncodedColumn> {
 public:
  // The shape of the outer object goes into a cell of the reader's own, as the column has no place
  // for it. If there is no "index", the column stays empty.
  json::ValueReader* target(EncodedColumn& index) { return ColumnsReader::target(shape_, index); }
  json::ValueReader* member(std::string_view name) override {
    return name == "index" ? encoded_.target(columns()) : nullptr;
  }

 private:
  Cell shape_;
  EncodedColumnReader encoded_;
};

class LayoutReader final : public ColumnsReader<LayoutColumns> {
 public:
  json::ValueReader* member(std::string_view name) override {
    if (name == "nodeIndex") return cells_.target(columns().node_index);
    if (name == "styles") return rows_.target(columns().styles, cells_.last_count());
    if (name == "bounds") return rows_.target(columns().bounds, cells_.last_count());
    if (name == "paintOrders") return cells_.target(columns().paint_orders);
    if (name == "stackingContexts") return stacking_.target(columns().stacking_contexts);
    return nullptr;
  }

 private:
  CellColumnReader cells_;
  RowColumnReader rows_;
  StackingContextsReader stacking_;
};

class TextBoxesReader final : public ColumnsReader<TextBoxColumns> {
 public:
  json::ValueReader* member(std::string_view name) override {
    if (name == "layoutIndex") return encoded_.target(columns().layout_index);
    if (name == "bounds") return encoded_.target(columns().bounds);
    if (name == "start") return encoded_.target(columns().start);
    if (name == "length") return encoded_.target(columns().length);
    return nullptr;
  }

 private:
  EncodedColumnReader encoded_;
};

class DocumentReader final : public ObjectValueReader {
 public:
  explicit DocumentReader(SnapshotParts parts) : parts_(parts) {}
  // Nothing is cleared here, because DocumentsReader passes a document that it has just made.
  json::ValueReader* target(DocumentReading& document) {
    document_ = &document;
    set_shape(document.shape);
    return this;
  }
  json::ValueReader* member(std::string_view name) override {
    if (name == "scrollOffsetX") return cell_.target(document_->scroll_offset_x);
    if (name == "scrollOffsetY") return cell_.target(document_->scroll_offset_y);
    if (name == "nodes") return nodes_.target(document_->nodes_shape, document_->nodes);
    if (name == "layout") return layout_.target(document_->layout_shape, document_->layout);
    // Without SnapshotParts::All, text boxes are passed over like an unknown member, and their
    // shape and columns stay as they were made.
    if (name == "textBoxes" && parts_ == SnapshotParts::All) {
      return text_boxes_.target(document_->text_boxes_shape, document_->text_boxes);
    }
    return nullptr;
  }

 private:
  SnapshotParts parts_;
  DocumentReading* document_ = nullptr;
  CellReader cell_;
  NodesReader nodes_;
  LayoutReader layout_;
  TextBoxesReader text_boxes_;
};

class StringsReader final : public ArrayValueReader {
 public:
  json::ValueReader* target(Cell& shape, StringCells& strings) {
    strings.clear();
    return resume(shape, strings);
  }
  // Unlike target(), this keeps what the strings hold, so that ApartStrings can reserve their room
  // before it reads.
  json::ValueReader* resume(Cell& shape, StringCells& strings) {
    set_shape(shape);
    shape_ = &shape;
    element_.strings = &strings;
    return this;
  }
  bool reads_apart() const override { return true; }
  std::unique_ptr<json::ValueSink> apart(json::ArraySize size) override;
  json::ValueReader* element(std::size_t) override { return &element_; }
  json::ValueReader* every_element() override { return &element_; }

 private:
  // Every element adds exactly one entry, even if it is no string, because the columns refer to
  // strings by position. In ["a", [], "b"], the "b" must stay at 2; the array leaves an entry
  // without text at 1, and its contents are declined with nullptr.
  struct ElementReader final : public json::ValueReader {
    StringCells* strings = nullptr;
    void scalar(const json::Scalar& value) override { strings->add(value.as_string()); }
    json::ArrayReader* array() override { return strings->add(std::nullopt), nullptr; }
    json::ObjectReader* object() override { return strings->add(std::nullopt), nullptr; }
  };

  Cell* shape_ = nullptr;
  ElementReader element_;
};

// The strings read apart, as ApartColumn reads a column.
class ApartStrings final : public json::ValueSink {
 public:
  ApartStrings(Cell& shape, StringCells& strings, json::ArraySize size)
      : shape_(&shape), strings_(&strings), size_(size) {}
  // Takes the strings out of the snapshot and reads into members of its own. Until finish() moves
  // them back, the snapshot's shape and strings do not hold the result and must not be read.
  json::ValueReader& start() override {
    reading_ = std::move(*strings_);
    // No string is longer than its text.
    reading_.reserve(size_.elements, size_.text_bytes);
    return *reader_.resume(reading_shape_, reading_);
  }
  void finish() override {
    *shape_ = reading_shape_;
    *strings_ = std::move(reading_);
  }

 private:
  Cell* shape_;
  StringCells* strings_;
  json::ArraySize size_;
  Cell reading_shape_;
  StringCells reading_;
  StringsReader reader_;
};

// Uses the places that target() or resume() noted, so one of them must have been called before.
std::unique_ptr<json::ValueSink> StringsReader::apart(json::ArraySize size) {
  return std::make_unique<ApartStrings>(*shape_, *element_.strings, size);
}

class DocumentsReader final : public ArrayValueReader {
 public:
  explicit DocumentsReader(SnapshotParts parts) : document_(parts) {}
  json::ValueReader* target(Cell& shape, std::deque<DocumentReading>& documents) {
    documents.clear();
    set_shape(shape);
    documents_ = &documents;
    return this;
  }
  // Every element gets an entry, whatever its kind, so documents keep their positions. A deque
  // does not move its elements when it grows at the end, so pointers to earlier documents stay
  // good while later ones are added.
  json::ValueReader* element(std::size_t) override { return document_.target(documents_->emplace_back()); }

 private:
  std::deque<DocumentReading>* documents_ = nullptr;
  DocumentReader document_;
};

}  // namespace

// The root of the readers. It refers back to the reading that owns it, so that reading must stay
// where it was made.
class SnapshotReading::Readers final : public ObjectValueReader {
 public:
  Readers(SnapshotReading& reading, SnapshotParts parts) : reading_(reading), documents_(parts) {}

  json::ValueReader& start() {
    set_shape(reading_.shape);
    return *this;
  }
  // The two members may come in either order, since the columns keep string indices and the texts
  // are looked up only afterwards.
  json::ValueReader* member(std::string_view name) override {
    if (name == "strings") return strings_.target(reading_.strings_shape, reading_.strings);
    if (name == "documents") return documents_.target(reading_.documents_shape, reading_.documents);
    return nullptr;
  }

 private:
  SnapshotReading& reading_;
  StringsReader strings_;
  DocumentsReader documents_;
};

// All texts lie end to end in one buffer, and an entry keeps an offset, which stays right when the
// buffer grows and moves. After "ab", no text and "c", the buffer is "abc" and the entries begin
// at 0, 2 and 2 with sizes 2, 0 and 1.
void StringCells::add(std::optional<std::string_view> text) {
  entries_.push_back({.begin = text_.size(), .size = text ? text->size() : 0, .is_string = text.has_value()});
  if (text) text_.append(*text);
}

// A position past the end and an entry that was no string both give nothing, while an empty string
// gives an empty view. The view points into the shared buffer, so a later add() can invalidate it.
std::optional<std::string_view> StringCells::at(std::uint64_t position) const {
  if (position >= entries_.size() || !entries_[position].is_string) return std::nullopt;
  return std::string_view(text_).substr(entries_[position].begin, entries_[position].size);
}

// The name must be one of kRareColumnNames, for the position found is used as it is.
const RareColumn& NodeColumns::rare_column(std::string_view name) const {
  return rare[std::ranges::find(kRareColumnNames, name) - kRareColumnNames.begin()];
}

SnapshotReading::SnapshotReading(SnapshotParts parts) : readers_(std::make_unique<Readers>(*this, parts)) {}
// Defined here, where Readers is a complete type, as the unique_ptr needs in order to destroy it.
SnapshotReading::~SnapshotReading() = default;

// Drops all that an earlier answer left, so that one reading can be used for several. The mark of
// completeness goes first, and views into the old strings or documents end here.
json::ValueReader& SnapshotReading::start() {
  complete_ = false;
  shape = strings_shape = documents_shape = {};
  strings.clear();
  documents.clear();
  return readers_->start();
}

}  // namespace galvertine::page_settle
