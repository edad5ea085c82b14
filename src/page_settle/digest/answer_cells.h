// The pieces of a CDP answer that the probe's projections keep while the answer is read event by event: what kind of
// value each member was, its scalars as cells, and the digest encoding of the values that are hashed as they stand.
// Nothing here keeps a tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/events.h"

namespace galvertine::page_settle {

// A guess at the size of a column, or its count from a scan of a text that may be malformed, makes room for no more
// elements than this; a column that outgrows it grows as it is read.
inline constexpr std::size_t kMaxGuessedElements = std::size_t{1} << 22;

// What a member was. Missing until it is met; a member given twice is what it was the last time. The scalars' kinds
// follow json::Scalar's, one up.
enum class CellKind : std::uint8_t { Missing, Null, Bool, Int64, UInt64, Double, String, Array, Object };

// A scalar without its text, or the kind of a container. A large answer holds millions of these, about one for every
// three or four bytes of a snapshot's text, so they are packed: 9 bytes each rather than 16, which took a snapshot of
// 15 MB from some 65 MB read to some 40.
struct [[gnu::packed]] Cell {
  CellKind kind = CellKind::Missing;
  std::uint64_t bits = 0;

  static Cell of(const json::Scalar& value) {
    return {.kind = static_cast<CellKind>(std::to_underlying(value.kind()) + 1), .bits = value.bits()};
  }

  bool exists() const { return kind != CellKind::Missing; }
  bool is_array() const { return kind == CellKind::Array; }
  bool is_object() const { return kind == CellKind::Object; }
  // As json::View reads them.
  json::NumberBits number_bits() const {
    if (!exists() || is_array() || is_object()) return {};
    return json::Scalar::number_of(static_cast<json::Scalar::Kind>(std::to_underlying(kind) - 1), bits);
  }
  std::optional<std::int64_t> int64() const { return number_bits().as_int64(); }
  std::optional<std::uint64_t> uint64() const { return number_bits().as_uint64(); }
  std::optional<double> number() const { return number_bits().as_number(); }
};
static_assert(sizeof(Cell) == 9);

// Bytes that DigestStream::value() feeds for a value, written while the value is read.
class CanonicalWriter {
 public:
  explicit CanonicalWriter(std::string& out) : out_(&out) {}
  void scalar(const json::Scalar& value);
  void begin_array();
  void end_array(std::size_t count);
  void object() { out_->push_back(kObjectTag); }
  void missing() { out_->push_back(kNullTag); }
  // A value encoded before, or absence for none.
  void encoded_or_missing(std::string_view encoded) {
    if (encoded.empty()) {
      missing();
    } else {
      out_->append(encoded);
    }
  }
  void u64(std::uint64_t value);
  void text(std::string_view value);

 private:
  static constexpr char kNullTag = 0;
  static constexpr char kObjectTag = 5;

  std::string* out_;
  std::vector<std::size_t> counts_at_;
};

// Reads one value, of any shape, as its digest encoding.
class CanonicalReader final : public json::ValueReader, public json::ArrayReader {
 public:
  // Appends to `out` from now on.
  void target(std::string* out) { writer_ = CanonicalWriter(*out); }
  void scalar(const json::Scalar& value) override { writer_.scalar(value); }
  json::ArrayReader* array() override {
    writer_.begin_array();
    return this;
  }
  json::ObjectReader* object() override {
    writer_.object();
    return nullptr;
  }
  json::ValueReader* element(std::size_t) override { return this; }
  json::ValueReader* every_element() override { return this; }
  void end(std::size_t count) override { writer_.end_array(count); }

 private:
  std::string unused_;
  CanonicalWriter writer_{unused_};
};

// The openings of a member that is read only when it is an object, or only when it is an array: of any other value,
// only what kind it is is kept. Each target() call names the cell that keeps it.
class ShapeReader : public json::ValueReader {
 public:
  void scalar(const json::Scalar& value) final { *shape_ = Cell::of(value); }

 protected:
  void set_shape(Cell& shape) {
    shape = {};
    shape_ = &shape;
  }
  // Notes that the value is a container of this kind.
  void set_container(CellKind kind) { *shape_ = {.kind = kind}; }

 private:
  Cell* shape_ = nullptr;
};

class ObjectValueReader : public ShapeReader, public json::ObjectReader {
 public:
  json::ArrayReader* array() final {
    set_container(CellKind::Array);
    return nullptr;
  }
  json::ObjectReader* object() final {
    set_container(CellKind::Object);
    return this;
  }
};

class ArrayValueReader : public ShapeReader, public json::ArrayReader {
 public:
  json::ArrayReader* array() final {
    set_container(CellKind::Array);
    begin();
    return this;
  }
  json::ObjectReader* object() final {
    set_container(CellKind::Object);
    return nullptr;
  }

 protected:
  // As the array opens.
  virtual void begin() {}
};

// An array of scalars. An element that is an array or object is kept as its kind.
struct CellColumn {
  Cell shape;
  std::vector<Cell> cells;
};

// An array of arrays of scalars, such as attribute rows. Its cells lie in runs: a column read in ranges keeps each
// range's cells where that range's reading put them, since a copy into one block would touch every page of the
// column's largest part once more, and a row lies within one run.
struct RowColumn {
  struct Row {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint32_t run = 0;
    bool is_array = false;
  };

  Cell shape;
  std::vector<Row> rows;
  std::vector<std::vector<Cell>> runs;

  std::span<const Cell> row(std::size_t index) const {
    const Row& found = rows[index];
    if (found.begin == found.end) return {};
    return std::span(runs[found.run]).subspan(found.begin, found.end - found.begin);
  }
  // The run that a reading adds to.
  std::vector<Cell>& last_run() {
    if (runs.empty()) runs.emplace_back();
    return runs.back();
  }
  std::size_t cell_count() const {
    std::size_t count = 0;
    for (const std::vector<Cell>& run : runs) count += run.size();
    return count;
  }
};

// An array of values of any shape: each element as its digest encoding, and as a cell.
struct EncodedColumn {
  Cell shape;
  std::vector<Cell> heads;
  std::vector<std::size_t> ends;
  std::string encoded;

  std::size_t size() const { return heads.size(); }
  std::string_view encoding(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends[index - 1];
    return std::string_view(encoded).substr(begin, ends[index] - begin);
  }
};

// The reading of one column apart from the rest of its answer (see json::ValueReader::apart()), by a reader of its own,
// into the column that the reader which handed it out was given. The column is read into a copy of its own, with room
// for the size that the parse found, and put in place at the end: the columns of a record lie side by side, and
// readings apart that grew them in place would keep taking the same lines of the cache from one another. The room is
// made by the thread that reads the column, so that the parse's thread, which the arrival of the rest waits for, is
// not the one that takes it from the system.
template <class Reader, class Column>
class ApartColumn final : public json::ValueSink {
 public:
  ApartColumn(Column& column, json::ArraySize size) : column_(&column), size_(size) {}
  json::ValueReader& start() override {
    reading_ = std::move(*column_);
    Reader::make_room(reading_, size_);
    return *reader_.resume(reading_);
  }
  void finish() override { *column_ = std::move(reading_); }

 private:
  Column* column_;
  json::ArraySize size_;
  Column reading_;
  Reader reader_;
};

// The reading of one column in ranges of its elements, each apart from the rest and from the others (see
// json::ValueReader::apart_ranges()). The first range is read as ApartColumn reads a whole column, with room for all of
// them, or for as much as its reader appends to it (Reader::first_range_room()); each other one into a column of its
// own, with room for its elements, which join() appends.
template <class Reader, class Column>
class ApartColumnRanges final : public json::RangeSinks {
 public:
  ApartColumnRanges(Column& column, json::ArraySize whole, std::span<const json::ArraySize> sizes)
      : column_(&column), first_(column, first_room(whole, sizes.front())) {
    for (const json::ArraySize size : sizes.subspan(1)) rest_.push_back(std::make_unique<Range>(size));
  }
  json::ValueSink& range(std::size_t index) override {
    if (index == 0) return first_;
    return *rest_[index - 1];
  }
  void join() override {
    for (const auto& range : rest_) Reader::append(*column_, std::move(range->column));
    rest_.clear();
  }

 private:
  static json::ArraySize first_room(json::ArraySize whole, json::ArraySize first) {
    if constexpr (requires { Reader::first_range_room(whole, first); }) {
      return Reader::first_range_room(whole, first);
    } else {
      return whole;
    }
  }

  struct Range final : public json::ValueSink {
    explicit Range(json::ArraySize range_size) : size(range_size) {}
    json::ValueReader& start() override {
      Reader::make_room(column, size);
      return *reader.resume(column);
    }
    void finish() override {}

    json::ArraySize size;
    Column column;
    Reader reader;
  };

  Column* column_;
  ApartColumn<Reader, Column> first_;
  // Each apart from the others, so that no two readings share a line of the cache.
  std::vector<std::unique_ptr<Range>> rest_;
};

// Readers of the shapes above into a target that each call of target() gives. One reader serves one value at a time.
// Those of columns read their column apart when the parse can; resume() then carries on with a column that the one
// which handed it out has begun.
class CellReader final : public json::ValueReader {
 public:
  json::ValueReader* target(Cell& cell) {
    cell_ = &cell;
    return this;
  }
  void scalar(const json::Scalar& value) override { *cell_ = Cell::of(value); }
  json::ArrayReader* array() override;
  json::ObjectReader* object() override;

 private:
  Cell* cell_ = nullptr;
};

class CellColumnReader final : public ArrayValueReader {
 public:
  json::ValueReader* target(CellColumn& column);
  json::ValueReader* resume(CellColumn& column);
  bool reads_apart() const override { return true; }
  std::unique_ptr<json::ValueSink> apart(json::ArraySize size) override;
  std::unique_ptr<json::RangeSinks> apart_ranges(std::span<const json::ArraySize> sizes) override;
  static void make_room(CellColumn& column, json::ArraySize size);
  static void append(CellColumn& column, CellColumn&& range);
  // How many elements the last column had. The columns of a snapshot have one length, so that it is a good guess at
  // the next one's, and at the number of rows of a column of rows beside them.
  std::size_t last_count() const { return last_count_; }
  json::ValueReader* element(std::size_t) override { return &append_; }
  json::ValueReader* every_element() override { return &append_; }
  void end(std::size_t count) override { last_count_ = count; }

 private:
  void begin() override;

  // Appends each element.
  class Append final : public json::ValueReader {
   public:
    std::vector<Cell>* cells = nullptr;
    void scalar(const json::Scalar& value) override { cells->push_back(Cell::of(value)); }
    json::ArrayReader* array() override;
    json::ObjectReader* object() override;
  };

  CellColumn* column_ = nullptr;
  std::size_t last_count_ = 0;
  Append append_;
  friend class RowColumnReader;
};

// The rows of a column such as the styles or the boxes of the layout are alike in length; once its first row is read,
// room is made for as many cells as `expected_rows` of them hold, so that the cells of a large answer are not moved
// again and again while they grow.
class RowColumnReader final : public ArrayValueReader {
 public:
  json::ValueReader* target(RowColumn& column, std::size_t expected_rows = 0);
  json::ValueReader* resume(RowColumn& column);
  bool reads_apart() const override { return true; }
  std::unique_ptr<json::ValueSink> apart(json::ArraySize size) override;
  std::unique_ptr<json::RangeSinks> apart_ranges(std::span<const json::ArraySize> sizes) override;
  static void make_room(RowColumn& column, json::ArraySize size);
  // The room that the first of a column's ranges makes: for the rows of all of them, and for its own cells alone.
  static json::ArraySize first_range_room(json::ArraySize whole, json::ArraySize first);
  static void append(RowColumn& column, RowColumn&& range);
  json::ValueReader* element(std::size_t) override { return &row_; }
  json::ValueReader* every_element() override { return &row_; }

 private:
  void begin() override;

  class RowReader final : public json::ValueReader, public json::ArrayReader {
   public:
    RowColumn* column = nullptr;
    std::size_t expected_rows = 0;
    CellColumnReader::Append append;
    void scalar(const json::Scalar&) override { column->rows.push_back({}); }
    json::ArrayReader* array() override;
    json::ObjectReader* object() override;
    json::ValueReader* element(std::size_t) override { return &append; }
    json::ValueReader* every_element() override { return &append; }
    void end(std::size_t count) override;
  };

  RowReader row_;
};

class EncodedColumnReader final : public ArrayValueReader {
 public:
  json::ValueReader* target(EncodedColumn& column);
  json::ValueReader* resume(EncodedColumn& column);
  bool reads_apart() const override { return true; }
  std::unique_ptr<json::ValueSink> apart(json::ArraySize size) override;
  std::unique_ptr<json::RangeSinks> apart_ranges(std::span<const json::ArraySize> sizes) override;
  static void make_room(EncodedColumn& column, json::ArraySize size);
  static void append(EncodedColumn& column, EncodedColumn&& range);
  json::ValueReader* element(std::size_t) override { return &element_; }
  json::ValueReader* every_element() override { return &element_; }
  void end(std::size_t) override;

 private:
  // Each element's head, then its encoding; an element's end is known when the next begins, or the array ends.
  class ElementReader final : public json::ValueReader {
   public:
    EncodedColumn* column = nullptr;
    CanonicalReader canonical;
    void scalar(const json::Scalar& value) override;
    json::ArrayReader* array() override;
    json::ObjectReader* object() override;
    void begin(Cell head);
  };

  EncodedColumn* column_ = nullptr;
  ElementReader element_;
};

}  // namespace galvertine::page_settle
