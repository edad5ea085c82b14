// JSON read as a stream of events, for values too large to be worth a tree. A parse hands each scalar to a reader as it
// meets it, and an array or object to the reader that the enclosing reader chose for it; a value that was built whole
// can be read the same way, with the same result.
//
//   class Counter : public json::ValueReader, json::ArrayReader {
//     void scalar(const json::Scalar&) override {}
//     json::ArrayReader* array() override { return this; }
//     json::ValueReader* element(std::size_t) override { return ++count, nullptr; }
//   };
//
// A reader that answers nullptr for a nested value skips it: the parse still checks it, and builds nothing. Member
// names and strings come with their escapes read, whole.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "json/parse.h"
#include "json/view.h"

namespace galvertine::json {

// A number's kind and 64 bits as the parse met it, an integer's in two's complement and a double's in IEEE 754, read
// as View reads them: 3.0 is no integer, and an integer of either sign is one where it fits. None is no number.
struct NumberBits {
  enum class Kind : std::uint8_t { None, Int64, UInt64, Double };

  Kind kind = Kind::None;
  std::uint64_t bits = 0;

  std::optional<std::int64_t> as_int64() const {
    if (kind == Kind::Int64) return std::bit_cast<std::int64_t>(bits);
    if (kind == Kind::UInt64 && std::in_range<std::int64_t>(bits)) return static_cast<std::int64_t>(bits);
    return std::nullopt;
  }
  std::optional<std::uint64_t> as_uint64() const {
    if (kind == Kind::UInt64) return bits;
    if (kind == Kind::Int64 && std::bit_cast<std::int64_t>(bits) >= 0) return bits;
    return std::nullopt;
  }
  std::optional<double> as_number() const;
};

// A number, string, boolean or null as the parse met it. A string's text lives until the next event.
class Scalar {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Int64, UInt64, Double, String };

  static Scalar of_null() { return Scalar(Kind::Null, 0); }
  static Scalar of_bool(bool flag) { return Scalar(Kind::Bool, flag ? 1 : 0); }
  static Scalar of_int64(std::int64_t number) { return Scalar(Kind::Int64, std::bit_cast<std::uint64_t>(number)); }
  static Scalar of_uint64(std::uint64_t number) { return Scalar(Kind::UInt64, number); }
  static Scalar of_double(double number) { return Scalar(Kind::Double, std::bit_cast<std::uint64_t>(number)); }
  static Scalar of_string(std::string_view text) { return Scalar(text); }

  Kind kind() const { return kind_; }
  bool is_number() const { return kind_ == Kind::Int64 || kind_ == Kind::UInt64 || kind_ == Kind::Double; }
  // A number's 64 bits: an integer's in two's complement, a double's in IEEE 754.
  std::uint64_t bits() const { return bits_; }

  // The number that a scalar of this kind and these bits is, for a reader that keeps scalars without their text.
  static NumberBits number_of(Kind kind, std::uint64_t bits) {
    switch (kind) {
      case Kind::Int64: return {NumberBits::Kind::Int64, bits};
      case Kind::UInt64: return {NumberBits::Kind::UInt64, bits};
      case Kind::Double: return {NumberBits::Kind::Double, bits};
      default: return {};
    }
  }
  NumberBits number() const { return number_of(kind_, bits_); }
  std::optional<std::int64_t> as_int64() const { return number().as_int64(); }
  std::optional<std::uint64_t> as_uint64() const { return number().as_uint64(); }
  std::optional<double> as_number() const { return number().as_number(); }
  std::optional<std::string_view> as_string() const {
    return kind_ == Kind::String ? std::optional(text_) : std::nullopt;
  }
  std::optional<bool> as_boolean() const { return kind_ == Kind::Bool ? std::optional(bits_ != 0) : std::nullopt; }

 private:
  Scalar(Kind kind, std::uint64_t bits) : kind_(kind), bits_(bits) {}
  explicit Scalar(std::string_view text) : kind_(Kind::String), text_(text) {}

  Kind kind_;
  std::uint64_t bits_ = 0;
  std::string_view text_;
};

class ArrayReader;
class ObjectReader;
class RangeSinks;

// How many elements an array has, how many those of its elements that are arrays have together, and how long its
// text is.
struct ArraySize {
  std::size_t elements = 0;
  std::size_t nested_elements = 0;
  std::size_t text_bytes = 0;
};

// Receives one value: a scalar, or an array or object whose contents go to the reader it answers.
class ValueReader {
 public:
  virtual ~ValueReader() = default;
  virtual void scalar(const Scalar& value) = 0;
  virtual ArrayReader* array() { return nullptr; }
  virtual ObjectReader* object() { return nullptr; }

  // A reader of a member's value that can read a large array on another thread, while the parse reads on, says so
  // here; the parse then asks apart() for it, with the size of the array. What the reading apart fills must stay
  // where it is, and no later event may touch it: the parse never lets a member be given again while one of that
  // name is read apart, and the sink must not move what it has handed out.
  virtual bool reads_apart() const { return false; }
  virtual std::unique_ptr<ValueSink> apart(ArraySize /*size*/) { return nullptr; }
  // One that can also read a large array in ranges of its elements, each on a thread of its own, answers a sink for
  // each range here; the parse asks it instead of apart() for an array that it has cut, with the size of each range in
  // the order of the text. Nullptr has the array read whole.
  virtual std::unique_ptr<RangeSinks> apart_ranges(std::span<const ArraySize> /*ranges*/) { return nullptr; }
};

class ArrayReader {
 public:
  virtual ~ArrayReader() = default;
  virtual ValueReader* element(std::size_t index) = 0;
  virtual void end(std::size_t /*count*/) {}
  // A reader that hands every element to one reader, whatever its index, may answer that reader here as its array
  // opens; element() is then not asked for each element of it. Nullptr asks element() for each.
  virtual ValueReader* every_element() { return nullptr; }
};

// A member given twice is read twice, in the order of the text; a reader that keeps the last one clears what the
// first left when asked for the second.
class ObjectReader {
 public:
  virtual ~ObjectReader() = default;
  virtual ValueReader* member(std::string_view name) = 0;
  virtual void end() {}
};

// Where one value read event by event goes. Each reading of it is started afresh, as when a parse reads its text again,
// and only a reading that is finished is complete.
class ValueSink {
 public:
  virtual ~ValueSink() = default;
  virtual ValueReader& start() = 0;
  virtual void finish() = 0;
  // Whether some of its readers may read apart (see ValueReader::apart()), so that a parse with spare threads looks
  // for the large arrays of its value.
  virtual bool may_read_apart() const { return false; }
};

// A value that nobody reads: the parse still checks it, and builds nothing of it.
class SkippedValue final : public ValueSink, ValueReader {
 public:
  ValueReader& start() override { return *this; }
  void finish() override {}
  void scalar(const Scalar& /*value*/) override {}
};

// Where the ranges of one array read apart go. Each range is read as an array of its own, of that range's elements
// alone, so that its reader counts them from 0. Once every range is finished, join() is called once, on one thread,
// and makes of the readings what one reading of the whole array would have made.
class RangeSinks {
 public:
  virtual ~RangeSinks() = default;
  virtual ValueSink& range(std::size_t index) = 0;
  virtual void join() = 0;
};

// Hands the events of one value to its readers, for a parse or a walk over a built value.
class ReaderStack {
 public:
  void start(ValueReader& reader) {
    frames_.clear();
    next_ = &reader;
  }

  // Each answers whether the value is complete.
  bool scalar(const Scalar& value) {
    if (ValueReader* reader = take_next()) reader->scalar(value);
    return frames_.empty();
  }
  void begin_array() {
    ValueReader* reader = take_next();
    ArrayReader* array = reader ? reader->array() : nullptr;
    frames_.push_back({.array = array, .every_element = array ? array->every_element() : nullptr});
  }
  bool end_array(std::size_t count) {
    if (ArrayReader* array = frames_.back().array) array->end(count);
    frames_.pop_back();
    return frames_.empty();
  }
  void begin_object() {
    ValueReader* reader = take_next();
    frames_.push_back({.object = reader ? reader->object() : nullptr});
  }
  bool end_object() {
    if (ObjectReader* object = frames_.back().object) object->end();
    frames_.pop_back();
    return frames_.empty();
  }
  void key(std::string_view name) {
    ObjectReader* object = frames_.back().object;
    next_ = object ? object->member(name) : nullptr;
  }

  // Whether the next value is a member's, or one that is skipped with what holds it; member_reader() then answers its
  // reader, nullptr for one that is skipped.
  bool is_before_member() const { return !frames_.empty() && frames_.back().array == nullptr; }
  ValueReader* member_reader() const { return frames_.back().object ? next_ : nullptr; }
  // Passes over the next value, which is read elsewhere.
  void pass_over() { take_next(); }

 private:
  // Both readers are null where the contents are skipped.
  struct Frame {
    ArrayReader* array = nullptr;
    ObjectReader* object = nullptr;
    ValueReader* every_element = nullptr;
    std::size_t count = 0;
  };

  ValueReader* take_next() {
    if (frames_.empty()) return std::exchange(next_, nullptr);
    Frame& frame = frames_.back();
    if (frame.object) return std::exchange(next_, nullptr);
    if (frame.every_element) return frame.every_element;
    return frame.array ? frame.array->element(frame.count++) : nullptr;
  }

  std::vector<Frame> frames_;
  ValueReader* next_ = nullptr;
};

// Parses `text` into `sink` with the checks of parse(). On failure, what the sink was given means nothing.
Result<void, std::string> read_text(std::string_view text, ValueSink& sink, ParseOptions options = {});

// Hands a built value to `sink` as a parse of its text would, and finishes the reading; a missing view reads as null.
void read_value(View value, ValueSink& sink);

}  // namespace galvertine::json
