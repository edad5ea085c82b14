/*
 * Turns the events of a JSON answer into compact columns: a cell for each element, rows of cells,
 * or elements in a tagged byte encoding. A reader is aimed at a column by target, which empties it
 * first, or by resume, which keeps what it holds, and the element calls then add to it. An array
 * can also be read in ranges with columns of their own, which append joins in order, shifting the
 * run numbers or byte offsets that would otherwise point wrong. Readers hold plain pointers to
 * their column, so it must stay in place while it is read.
 */
#include "page_settle/digest/answer_cells.h"

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

namespace galvertine::page_settle {
namespace {

// The leading byte of an encoding, which keeps a number and a string of the same bytes apart. Tags
// are part of the encoded bytes, so changing one changes whatever is computed from them.
constexpr char kBooleanTag = 1;
constexpr char kNumberTag = 2;
constexpr char kStringTag = 3;
constexpr char kArrayTag = 4;
constexpr std::size_t kCountBytes = 8;
// The encoding of a number, and the head of an array's.
constexpr std::size_t kNumberBytes = 1 + kCountBytes;

// Keeps only the kind; nothing of what the array or object holds goes into the cell.
Cell container(CellKind kind) {
  return {.kind = kind};
}

// The whole size of an array, from those of its ranges.
json::ArraySize whole_size(std::span<const json::ArraySize> sizes) {
  json::ArraySize whole;
  for (const json::ArraySize size : sizes) {
    whole.elements += size.elements;
    whole.nested_elements += size.nested_elements;
    whole.text_bytes += size.text_bytes;
  }
  return whole;
}

template <class T>
void append_all(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Overwrites bytes that must already be there; it does not grow the string.
void write_u64_at(std::string& out, std::size_t at, std::uint64_t value) {
  for (std::size_t index = 0; index < kCountBytes; ++index) out[at + index] = static_cast<char>(value >> (8 * index));
}

}  // namespace

// The two enumerations stay in step, one apart, so a scalar's kind plus one is its cell's kind.
// Reordering either of them stops the build here.
static_assert(std::to_underlying(json::Scalar::Kind::Null) + 1 == std::to_underlying(CellKind::Null) &&
              std::to_underlying(json::Scalar::Kind::Bool) + 1 == std::to_underlying(CellKind::Bool) &&
              std::to_underlying(json::Scalar::Kind::Int64) + 1 == std::to_underlying(CellKind::Int64) &&
              std::to_underlying(json::Scalar::Kind::UInt64) + 1 == std::to_underlying(CellKind::UInt64) &&
              std::to_underlying(json::Scalar::Kind::Double) + 1 == std::to_underlying(CellKind::Double) &&
              std::to_underlying(json::Scalar::Kind::String) + 1 == std::to_underlying(CellKind::String));

// The low byte goes first whatever the machine's own byte order: 300 becomes 2C 01 and six zero
// bytes.
void CanonicalWriter::u64(std::uint64_t value) {
  std::array<char, kCountBytes> bytes;
  for (std::size_t index = 0; index < kCountBytes; ++index) bytes[index] = static_cast<char>(value >> (8 * index));
  out_->append(bytes.data(), bytes.size());
}

// The size goes first so that neighbouring texts cannot run together: "ab", "c" and "a", "bc"
// encode differently.
void CanonicalWriter::text(std::string_view value) {
  u64(value.size());
  out_->append(value);
}

void CanonicalWriter::scalar(const json::Scalar& value) {
  switch (value.kind()) {
    using enum json::Scalar::Kind;
    // A null gets the same encoding as a member that was not there.
    case Null: missing(); return;
    case Bool:
      out_->push_back(kBooleanTag);
      out_->push_back(static_cast<char>(value.bits()));
      return;
    // All three number kinds share a tag, so the encoding does not tell which of them the parse
    // chose; only the bits count.
    case Int64:
    case UInt64:
    case Double:
      out_->push_back(kNumberTag);
      u64(value.bits());
      return;
    case String:
      out_->push_back(kStringTag);
      text(*value.as_string());
      return;
  }
}

// The count is known only when the array ends, so eight zero bytes hold its place. Their position
// is kept as an offset, since the string may move as it grows, and on a stack, since arrays nest.
void CanonicalWriter::begin_array() {
  out_->push_back(kArrayTag);
  counts_at_.push_back(out_->size());
  u64(0);
}

// Fills in the count of the innermost open array, so calls must pair with begin_array, inner
// arrays first.
void CanonicalWriter::end_array(std::size_t count) {
  write_u64_at(*out_, counts_at_.back(), count);
  counts_at_.pop_back();
}

json::ArrayReader* CellReader::array() {
  *cell_ = container(CellKind::Array);
  return nullptr;
}

json::ObjectReader* CellReader::object() {
  *cell_ = container(CellKind::Object);
  return nullptr;
}

json::ValueReader* CellColumnReader::target(CellColumn& column) {
  column = {};
  return resume(column);
}

json::ValueReader* CellColumnReader::resume(CellColumn& column) {
  column_ = &column;
  set_shape(column.shape);
  return this;
}

// The cap limits what a large count can reserve up front; a column with more elements still grows
// as they arrive.
void CellColumnReader::make_room(CellColumn& column, json::ArraySize size) {
  column.cells.reserve(std::min(size.elements, kMaxGuessedElements));
}

// Adds the cells only, so ranges must be appended in the order of the array.
void CellColumnReader::append(CellColumn& column, CellColumn&& range) {
  append_all(column.cells, range.cells);
}

std::unique_ptr<json::ValueSink> CellColumnReader::apart(json::ArraySize size) {
  return std::make_unique<ApartColumn<CellColumnReader, CellColumn>>(*column_, size);
}

std::unique_ptr<json::RangeSinks> CellColumnReader::apart_ranges(std::span<const json::ArraySize> sizes) {
  return std::make_unique<ApartColumnRanges<CellColumnReader, CellColumn>>(*column_, whole_size(sizes), sizes);
}

// Reserving never shrinks, so room that the column already has is kept.
void CellColumnReader::begin() {
  column_->cells.reserve(last_count_);
  append_.cells = &column_->cells;
}

json::ArrayReader* CellColumnReader::Append::array() {
  cells->push_back(container(CellKind::Array));
  return nullptr;
}

json::ObjectReader* CellColumnReader::Append::object() {
  cells->push_back(container(CellKind::Object));
  return nullptr;
}

// The expected rows are set before resume, which may put them back to zero.
json::ValueReader* RowColumnReader::target(RowColumn& column, std::size_t expected_rows) {
  column = {};
  row_.expected_rows = expected_rows;
  return resume(column);
}

json::ValueReader* RowColumnReader::resume(RowColumn& column) {
  // A column handed out to be read apart holds room for the rows and cells that the parse counted, and needs no guess
  // from its first row, which a row of many cells among rows of none would make far too large.
  if (column.rows.capacity() != 0) row_.expected_rows = 0;
  set_shape(column.shape);
  row_.column = &column;
  // Cells go to the last run, the same one that array() records in each row.
  row_.append.cells = &column.last_run();
  return this;
}

void RowColumnReader::make_room(RowColumn& column, json::ArraySize size) {
  column.rows.reserve(std::min(size.elements, kMaxGuessedElements));
  column.last_run().reserve(std::min(size.nested_elements, kMaxGuessedElements));
}

// For 1000 rows with 5000 cells in all, and a first range with 1200 of those cells, this asks for
// room for 1000 rows but only 1200 cells.
json::ArraySize RowColumnReader::first_range_room(json::ArraySize whole, json::ArraySize first) {
  // The rows of every range are appended to the first's; their cells stay in runs of their own.
  return {.elements = whole.elements, .nested_elements = first.nested_elements, .text_bytes = first.text_bytes};
}

// A row's begin and end count within its own run, so only the run number shifts: with two runs
// already here, the range's run 0 becomes run 2. The number of runs is taken before the new ones
// are moved in, and the cells themselves are not copied.
void RowColumnReader::append(RowColumn& column, RowColumn&& range) {
  const auto runs = static_cast<std::uint32_t>(column.runs.size());
  column.rows.reserve(column.rows.size() + range.rows.size());
  for (const RowColumn::Row& row : range.rows) {
    column.rows.push_back({.begin = row.begin, .end = row.end, .run = row.run + runs, .is_array = row.is_array});
  }
  std::ranges::move(range.runs, std::back_inserter(column.runs));
}

std::unique_ptr<json::ValueSink> RowColumnReader::apart(json::ArraySize size) {
  return std::make_unique<ApartColumn<RowColumnReader, RowColumn>>(*row_.column, size);
}

std::unique_ptr<json::RangeSinks> RowColumnReader::apart_ranges(std::span<const json::ArraySize> sizes) {
  return std::make_unique<ApartColumnRanges<RowColumnReader, RowColumn>>(*row_.column, whole_size(sizes), sizes);
}

void RowColumnReader::begin() {
  row_.column->rows.reserve(std::min(row_.expected_rows, kMaxGuessedElements));
}

void RowColumnReader::RowReader::end(std::size_t count) {
  std::vector<Cell>& cells = *append.cells;
  column->rows.back().end = cells.size();
  // Room is made once the first row that holds cells has ended.
  if (count != 0 && cells.size() == count && expected_rows <= kMaxGuessedElements / count) {
    // The cells so far are all this row's, so its length serves as the guess for the rest: 4 cells
    // and 100 expected rows make room for 400. Dividing in the test keeps the product from
    // overflowing, and a count of zero never reaches the division.
    cells.reserve(count * expected_rows);
  }
}

json::ArrayReader* RowColumnReader::RowReader::array() {
  const std::size_t at = append.cells->size();
  // The row starts out empty, with end equal to begin, until end() sets its real end.
  column->rows.push_back(
      {.begin = at, .end = at, .run = static_cast<std::uint32_t>(column->runs.size() - 1), .is_array = true});
  return this;
}

json::ObjectReader* RowColumnReader::RowReader::object() {
  // An object still takes a row, a default one, so that later rows keep their place in the array.
  column->rows.push_back({});
  return nullptr;
}

json::ValueReader* EncodedColumnReader::target(EncodedColumn& column) {
  column = {};
  return resume(column);
}

void EncodedColumnReader::make_room(EncodedColumn& column, json::ArraySize size) {
  column.heads.reserve(std::min(size.elements, kMaxGuessedElements));
  column.ends.reserve(std::min(size.elements, kMaxGuessedElements));
  // Exact for a column of numbers, or of arrays of numbers.
  column.encoded.reserve(kNumberBytes * std::min(size.elements + size.nested_elements, kMaxGuessedElements));
}

// Ends are offsets into the encoded bytes, so the old size must be read before the range's bytes
// are added. With 18 bytes here, ends of 9 and 18 become 27 and 36.
void EncodedColumnReader::append(EncodedColumn& column, EncodedColumn&& range) {
  const std::size_t offset = column.encoded.size();
  append_all(column.heads, range.heads);
  column.ends.reserve(column.ends.size() + range.ends.size());
  for (const std::size_t end : range.ends) column.ends.push_back(end + offset);
  column.encoded.append(range.encoded);
}

std::unique_ptr<json::ValueSink> EncodedColumnReader::apart(json::ArraySize size) {
  return std::make_unique<ApartColumn<EncodedColumnReader, EncodedColumn>>(*column_, size);
}

std::unique_ptr<json::RangeSinks> EncodedColumnReader::apart_ranges(std::span<const json::ArraySize> sizes) {
  return std::make_unique<ApartColumnRanges<EncodedColumnReader, EncodedColumn>>(*column_, whole_size(sizes), sizes);
}

json::ValueReader* EncodedColumnReader::resume(EncodedColumn& column) {
  column_ = &column;
  set_shape(column.shape);
  element_.column = &column;
  element_.canonical.target(&column.encoded);
  return this;
}

// Closes the last element, which no later one will close. An empty array has none and gets no end.
void EncodedColumnReader::end(std::size_t) {
  if (!column_->heads.empty()) column_->ends.push_back(column_->encoded.size());
}

// An element's end is written when the next one begins. A number and then "ab" take 9 and 11
// bytes, giving ends 9 and 20.
void EncodedColumnReader::ElementReader::begin(Cell head) {
  if (!column->heads.empty()) column->ends.push_back(column->encoded.size());
  column->heads.push_back(head);
}

// begin must come before the encoding is written, or the previous element's end would take in this
// one's bytes.
void EncodedColumnReader::ElementReader::scalar(const json::Scalar& value) {
  begin(Cell::of(value));
  canonical.scalar(value);
}

// The head records only that this is an array; its contents go through the canonical writer into
// the encoded bytes.
json::ArrayReader* EncodedColumnReader::ElementReader::array() {
  begin(container(CellKind::Array));
  return canonical.array();
}

json::ObjectReader* EncodedColumnReader::ElementReader::object() {
  begin(container(CellKind::Object));
  return canonical.object();
}

}  // namespace galvertine::page_settle
