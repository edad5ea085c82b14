#include "json/parse.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <variant>
#include <vector>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>
#include <fmt/format.h>

#include "base/text.h"
#include "json/apart_readings.h"
#include "json/array_scan.h"
#include "json/events.h"
#include "json/plain_text.h"
#include "json/read.h"

namespace galvertine::json {
namespace {

using boost::json::error_code;
using boost::json::string_view;

constexpr std::size_t kMaxNamedMemberScalars = 100;
// Room for the values of a parse still being put together: a thousand values.
constexpr std::size_t kValueStackRoomBytes = 16 * 1024;

// A key or string as the parser gives it: whole, or in parts when it holds escapes or a write ends inside it.
class PartedText {
 public:
  void add(string_view part) { parts_.append(part.data(), part.size()); }
  // The whole text, given its last part. It lives until clear().
  std::string_view whole(string_view last) {
    if (parts_.empty()) return {last.data(), last.size()};
    parts_.append(last.data(), last.size());
    return parts_;
  }
  void clear() { parts_.clear(); }

 private:
  std::string parts_;
};

// The member names of the objects still open, innermost last, for a parse that refuses a name given twice.
class MemberNames {
 public:
  void open_object() { open_.emplace_back(); }
  void close_object() { open_.pop_back(); }

  // False when the innermost object has the name already.
  bool add(std::string_view name) {
    const bool is_new = open_.back().emplace(name).second;
    if (!is_new) repeated_ = name;
    return is_new;
  }

  const std::optional<std::string>& repeated() const { return repeated_; }

 private:
  std::vector<std::unordered_set<std::string>> open_;
  std::optional<std::string> repeated_;
};

// Tells which of a few names a member has.
class NameWatch {
 public:
  explicit NameWatch(std::span<const std::string_view> names) : names_(names) {}

  // Most parses watch no name: they test this for each member, and call nothing.
  bool is_watching() const { return !names_.empty(); }
  void note(std::string_view name) {
    for (std::size_t index = 0; index < names_.size(); ++index) {
      if (names_[index] == name) met_ |= std::uint32_t{1} << index;
    }
  }
  std::uint32_t met() const { return met_; }

 private:
  std::span<const std::string_view> names_;
  std::uint32_t met_ = 0;
};

// Counts the members of one name in the outermost object.
class OuterNameCount {
 public:
  explicit OuterNameCount(std::string_view name) : name_(name) {}

  void note(std::string_view name) {
    if (!name_.empty() && name == name_) ++count_;
  }
  std::size_t count() const { return count_; }

 private:
  std::string_view name_;
  std::size_t count_ = 0;
};

// Hands one member's value of the outermost object, or the whole text, to a sink instead of the builder.
class Diversion {
 public:
  Diversion(std::string_view member, ValueSink* sink) : member_(member), sink_(sink) {}

  bool is_active() const { return active_; }
  bool is_whole_text() const { return member_.empty(); }

  void on_document_begin() {
    if (sink_ && is_whole_text()) pending_ = true;
  }
  void on_outer_key(std::string_view name) {
    if (sink_ && !is_whole_text()) pending_ = name == member_;
  }

  // Called as a value begins: whether the value goes to the sink.
  bool begin_value() {
    if (!pending_) return false;
    pending_ = false;
    active_ = true;
    readers_.start(sink_->start());
    return true;
  }

  // These answer whether the diverted value is complete, and then end the reading.
  bool scalar(const Scalar& value) { return finish_if(readers_.scalar(value)); }
  bool end_array(std::size_t count) { return finish_if(readers_.end_array(count)); }
  bool end_object() { return finish_if(readers_.end_object()); }
  ReaderStack& readers() { return readers_; }

  // The parts of a diverted string.
  PartedText& string_parts() { return string_; }

 private:
  bool finish_if(bool complete) {
    if (complete) {
      active_ = false;
      sink_->finish();
    }
    return complete;
  }

  std::string_view member_;
  ValueSink* sink_;
  ReaderStack readers_;
  PartedText string_;
  bool pending_ = false;
  bool active_ = false;
};

// The members on the way to the arrays that a parse has handed to other threads. A member of one of those names given
// again in the same object would start its reading afresh while it goes on, so the parse refuses it and the text is
// read again on one thread.
class ApartPath {
 public:
  void begin(bool is_object) { open_.push_back({.is_object = is_object}); }
  void end() {
    std::erase_if(apart_, [&](const auto& step) { return step.first >= open_.size(); });
    open_.pop_back();
  }
  // False when the name is one on the way to an array read apart.
  bool name(std::string_view name) {
    if (is_apart(open_.size(), name)) return false;
    open_.back().name = name;
    return true;
  }
  // The next value is read apart.
  void hand_out() {
    for (std::size_t depth = 1; depth <= open_.size(); ++depth) {
      const Step& step = open_[depth - 1];
      if (step.is_object && !is_apart(depth, step.name)) apart_.emplace_back(depth, step.name);
    }
  }

 private:
  bool is_apart(std::size_t depth, std::string_view name) const {
    return std::ranges::any_of(apart_, [&](const auto& step) { return step.first == depth && step.second == name; });
  }

  struct Step {
    bool is_object = false;
    std::string name;
  };
  std::vector<Step> open_;
  // By the depth of the object that has the member.
  std::vector<std::pair<std::size_t, std::string>> apart_;
};

// Builds a value as Boost's own handler does, but converts doubles itself: Boost 1.81 gets their last digits wrong.
// Arrays and objects deeper than the depth to build are read but not built, and stand for their size. A diverted value
// is read by its sink and stands for null.
// Only the builder that refuses repeated names keeps them, so that every other parse runs as fast as it did.
template <RepeatedMembers kRepeated>
class ValueBuilder {
  static constexpr bool kRefusesRepeats = kRepeated == RepeatedMembers::Refuse;

 public:
  // NOLINTBEGIN(readability-identifier-naming): the parser asks for these names.
  static constexpr std::size_t max_object_size = Object::max_size();
  static constexpr std::size_t max_array_size = Array::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();
  // NOLINTEND(readability-identifier-naming)

  // A parse that hands arrays to other threads, `hands_out`, puts null in their place, and tells the builder before.
  explicit ValueBuilder(const ParseOptions& options, bool hands_out = false)
      : large_room_(large_room_for(options)),
        stack_(boost::json::storage_ptr(), large_room_.empty() ? stack_room_.data() : large_room_.data(),
               large_room_.empty() ? stack_room_.size() : large_room_.size()),
        watched_(options.watched_names),
        diversion_(options.diverted_member, options.diverted_to),
        outer_name_(options.counted_outer_name),
        max_built_depth_(options.max_built_depth == 0 ? SIZE_MAX : options.max_built_depth) {
    if (hands_out) apart_path_.emplace();
  }

  Value release() { return stack_.release(); }
  std::uint32_t names_met() const { return watched_.met(); }
  std::size_t outer_name_count() const { return outer_name_.count(); }

  // Whether the next value is a member's inside the diverted value, or one skipped with what holds it; its reader is
  // then the one answered, nullptr for one that is skipped.
  bool is_before_diverted_member() { return diversion_.is_active() && diversion_.readers().is_before_member(); }
  ValueReader* diverted_member_reader() { return diversion_.readers().member_reader(); }
  // The null that comes next stands for a value that is read apart.
  void expect_stand_in() {
    apart_path_->hand_out();
    stand_in_expected_ = true;
  }

  // The name that ended the parse, if one did.
  std::optional<std::string> repeated_member() const {
    if constexpr (kRefusesRepeats) return names_.repeated();
    return std::nullopt;
  }

  bool on_document_begin(error_code&) {
    diversion_.on_document_begin();
    return stack_.reset(), true;
  }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code&) {
    if constexpr (kRefusesRepeats) names_.open_object();
    if (apart_path_) apart_path_->begin(/*is_object=*/true);
    ++depth_;
    if (diversion_.is_active() || diversion_.begin_value()) diversion_.readers().begin_object();
    return true;
  }
  bool on_object_end(std::size_t size, error_code&) {
    if constexpr (kRefusesRepeats) names_.close_object();
    if (apart_path_) apart_path_->end();
    if (diversion_.is_active()) {
      --depth_;
      if (diversion_.end_object()) push_diverted();
    } else if (is_built(depth_--)) {
      stack_.push_object(size);
    } else if (is_built(depth_)) {
      stack_.push_object(0);
    }
    return true;
  }
  bool on_array_begin(error_code&) {
    if (apart_path_) apart_path_->begin(/*is_object=*/false);
    ++depth_;
    if (diversion_.is_active() || diversion_.begin_value()) diversion_.readers().begin_array();
    return true;
  }
  bool on_array_end(std::size_t size, error_code&) {
    if (apart_path_) apart_path_->end();
    if (diversion_.is_active()) {
      --depth_;
      if (diversion_.end_array(size)) push_diverted();
    } else if (is_built(depth_--)) {
      stack_.push_array(size);
    } else if (is_built(depth_)) {
      stack_.push_uint64(size);
    }
    return true;
  }
  bool on_key_part(string_view text, std::size_t, error_code&) {
    key_.add(text);
    if (!diversion_.is_active() && is_built(depth_)) stack_.push_chars(text);
    return true;
  }
  bool on_key(string_view text, std::size_t, error_code& error) {
    const bool is_noted = note_key(key_.whole(text));
    key_.clear();
    if (!is_noted) {
      error = boost::json::error::syntax;
      return false;
    }
    if (!diversion_.is_active() && is_built(depth_)) stack_.push_key(text);
    return true;
  }
  bool on_string_part(string_view text, std::size_t, error_code&) {
    if (diversion_.is_active() || diversion_.begin_value()) {
      diversion_.string_parts().add(text);
      return true;
    }
    if (is_built(depth_)) stack_.push_chars(text);
    return true;
  }
  bool on_string(string_view text, std::size_t, error_code&) {
    PartedText& parts = diversion_.string_parts();
    const bool diverted = divert(Scalar::of_string(parts.whole(text)));
    parts.clear();
    if (!diverted && is_built(depth_)) stack_.push_string(text);
    return true;
  }
  bool on_int64(std::int64_t number, string_view, error_code&) {
    number_parts_.clear();
    if (divert(Scalar::of_int64(number))) return true;
    if (is_built(depth_)) stack_.push_int64(number);
    return true;
  }
  bool on_uint64(std::uint64_t number, string_view, error_code&) {
    number_parts_.clear();
    if (divert(Scalar::of_uint64(number))) return true;
    if (is_built(depth_)) stack_.push_uint64(number);
    return true;
  }
  bool on_bool(bool flag, error_code&) {
    if (divert(Scalar::of_bool(flag))) return true;
    if (is_built(depth_)) stack_.push_bool(flag);
    return true;
  }
  bool on_null(error_code&) {
    if (std::exchange(stand_in_expected_, false)) {
      diversion_.readers().pass_over();
      return true;
    }
    if (divert(Scalar::of_null())) return true;
    if (is_built(depth_)) stack_.push_null();
    return true;
  }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }
  // A number arrives in parts when the text does.
  bool on_number_part(string_view text, error_code&) {
    number_parts_.append(text.data(), text.size());
    return true;
  }

  bool on_double(double estimate, string_view last, error_code& error) {
    std::string_view text(last.data(), last.size());
    if (!number_parts_.empty()) text = number_parts_.append(text);
    double exact = 0;
    const bool in_range = std::from_chars(text.data(), text.data() + text.size(), exact).ec == std::errc();
    number_parts_.clear();
    if (!in_range) {
      // Out of range: too small a number is zero, too large a one is an error.
      if (std::abs(estimate) >= 1) {
        error = boost::json::error::exponent_overflow;
        return false;
      }
      exact = std::copysign(0.0, estimate);
    }
    if (divert(Scalar::of_double(exact))) return true;
    if (is_built(depth_)) stack_.push_double(exact);
    return true;
  }

 private:
  // Hands a member's whole name to all that look at it. False when the name is refused as given twice.
  bool note_key(std::string_view name) {
    if (apart_path_ && !apart_path_->name(name)) return false;
    if (watched_.is_watching()) watched_.note(name);
    if (depth_ == 1 && !diversion_.is_active()) outer_name_.note(name);
    if constexpr (kRefusesRepeats) {
      if (!names_.add(name)) return false;
    }
    if (diversion_.is_active()) {
      diversion_.readers().key(name);
    } else if (depth_ == 1) {
      diversion_.on_outer_key(name);
    }
    return true;
  }

  // Whether a scalar went to the sink.
  bool divert(const Scalar& value) {
    if (!diversion_.is_active() && !diversion_.begin_value()) return false;
    if (diversion_.scalar(value)) push_diverted();
    return true;
  }
  // What a diverted value is built as, once it is complete.
  void push_diverted() {
    if (!diversion_.is_whole_text()) stack_.push_null();
  }

  // Whether an array or object at this depth is built, and so what it holds; the text itself is at depth 1. A value
  // that is not in one is at depth 0.
  bool is_built(std::size_t depth) const { return depth <= max_built_depth_; }

  // The room for the stack of a large text that is built, as long as the text: grown by doubling instead, the stack
  // would copy what it holds at every step, into pages faulted in anew. What the stack never reaches is never touched.
  class LargeRoom {
   public:
    explicit LargeRoom(std::size_t bytes = 0)
        : bytes_(bytes), room_(bytes == 0 ? nullptr : std::make_unique_for_overwrite<unsigned char[]>(bytes)) {}
    bool empty() const { return bytes_ == 0; }
    unsigned char* data() const { return room_.get(); }
    std::size_t size() const { return bytes_; }

   private:
    std::size_t bytes_;
    std::unique_ptr<unsigned char[]> room_;
  };
  static LargeRoom large_room_for(const ParseOptions& options) {
    const bool builds = options.diverted_to == nullptr;
    return LargeRoom(builds && options.text_bytes > kValueStackRoomBytes ? options.text_bytes : 0);
  }

  // Where the values of an array or object wait until it closes. A small message, such as an event, fits in it, so its
  // parse takes no memory for them; the stack grows on the heap beyond it.
  std::array<unsigned char, kValueStackRoomBytes> stack_room_;
  LargeRoom large_room_;
  boost::json::value_stack stack_;
  [[no_unique_address]] std::conditional_t<kRefusesRepeats, MemberNames, std::monostate> names_;
  NameWatch watched_;
  Diversion diversion_;
  OuterNameCount outer_name_;
  PartedText key_;
  std::size_t max_built_depth_;
  std::string number_parts_;
  // Of the arrays and objects open.
  std::size_t depth_ = 0;
  std::optional<ApartPath> apart_path_;
  bool stand_in_expected_ = false;
};

// What a parse that has read all of its text answers: the value built, or none where the whole text was diverted, and
// the names met, with those that readings apart met.
template <class Builder>
Parsed parsed_of(Builder& builder, const ParseOptions& options, std::uint32_t names_met_apart = 0) {
  const std::uint32_t names_met = builder.names_met() | names_met_apart;
  if (options.diverted_to && options.diverted_member.empty()) {
    return Parsed{Value(), names_met, builder.outer_name_count()};
  }
  return Parsed{builder.release(), names_met, builder.outer_name_count()};
}

template <RepeatedMembers kRepeated>
Result<Parsed, std::string> parse_exactly(std::string_view text, const ParseOptions& options) {
  boost::json::parse_options limits;
  limits.max_depth = options.max_depth;
  boost::json::basic_parser<ValueBuilder<kRepeated>> parser(limits, options);
  error_code error;
  const std::size_t consumed = parser.write_some(/*more=*/false, text.data(), text.size(), error);
  if (!error && consumed < text.size()) error = boost::json::error::extra_data;
  if (const auto repeated = parser.handler().repeated_member()) {
    return fail(duplicate_field(base::cut_scalars(*repeated, kMaxNamedMemberScalars)));
  }
  if (error) return fail(fmt::format("{} at byte {}", error.message(), consumed));
  return parsed_of(parser.handler(), options);
}

Result<Parsed, std::string> parse_exactly(std::string_view text, const ParseOptions& options) {
  return options.repeated_members == RepeatedMembers::Refuse ? parse_exactly<RepeatedMembers::Refuse>(text, options)
                                                             : parse_exactly<RepeatedMembers::KeepLast>(text, options);
}

template <RepeatedMembers kRepeated>
std::optional<std::uint32_t> read_parts(std::span<const std::string_view> parts, const ParseOptions& options) {
  boost::json::parse_options limits;
  limits.max_depth = options.max_depth;
  boost::json::basic_parser<ValueBuilder<kRepeated>> parser(limits, options);
  error_code error;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const std::string_view part = parts[index];
    const bool more = index + 1 < parts.size();
    if (parser.write_some(more, part.data(), part.size(), error) != part.size() || error) return std::nullopt;
  }
  if (!parser.done()) return std::nullopt;
  return parser.handler().names_met();
}

// Nothing when the text is not one value as the parse of the whole would read it; that parse then says why.
template <RepeatedMembers kRepeated>
std::optional<Parsed> parse_pieces(ArrivingText& text, const ParseOptions& options) {
  boost::json::parse_options limits;
  limits.max_depth = options.max_depth;
  boost::json::basic_parser<ValueBuilder<kRepeated>> parser(limits, options);
  error_code error;
  // Also false when the value ended before the bytes did, and more than white space follows.
  const auto write_as = [&](bool more, std::string_view bytes) {
    return parser.write_some(more, bytes.data(), bytes.size(), error) == bytes.size() && !error;
  };
  const auto write = [&](std::string_view bytes) { return write_as(/*more=*/true, bytes); };
  const auto write_last = [&](std::string_view bytes) { return write_as(/*more=*/false, bytes); };
  // Boost 1.81's parser goes wrong when a write ends inside a character of a string: the next write reads on into a
  // fixed buffer that counts that character's bytes as fewer than it put there, and so writes past the buffer's end.
  // The string then holds bytes that the text never had, or the process crashes. So every write ends between two
  // characters, and the first bytes of one that a piece cuts off wait for the rest of it.
  std::string cut;
  std::size_t arrived = 0;
  for (std::string_view piece = text.after(0); !piece.empty(); piece = text.after(arrived)) {
    arrived += piece.size();
    if (!cut.empty()) {
      // The bytes that the character's first one says are missing; a malformed one is refused as the whole would be.
      const std::size_t taken = std::min(base::scalar_length(cut.front()) - cut.size(), piece.size());
      cut.append(piece.substr(0, taken));
      piece.remove_prefix(taken);
      // Still cut off, this piece was all of the character that it held; otherwise whole, or malformed.
      if (base::cut_scalar_bytes(cut) == cut.size()) continue;
      if (!write(cut)) return std::nullopt;
      cut.clear();
    }
    const std::size_t whole = piece.size() - base::cut_scalar_bytes(piece);
    if (!write(piece.substr(0, whole))) return std::nullopt;
    cut = piece.substr(whole);
  }
  // A character cut off by the end of the text is refused, and so are bytes left after the value ends.
  if (!write_last(cut) || !parser.done()) return std::nullopt;
  return parsed_of(parser.handler(), options);
}

std::optional<Parsed> parse_pieces(ArrivingText& text, const ParseOptions& options) {
  return options.repeated_members == RepeatedMembers::Refuse ? parse_pieces<RepeatedMembers::Refuse>(text, options)
                                                             : parse_pieces<RepeatedMembers::KeepLast>(text, options);
}

// A parse that reads the large arrays of the diverted value on other threads while it reads the rest of the text as it
// arrives. The rest is the text with null in the place of each array read apart, so that the parse checks all of it
// as one text; every array is checked as a text of its own, with what is left of the depth allowed. The arrays are
// found by a scan that runs ahead of the parse: the parse stops at an array that its reader can read apart, until the
// array has ended and its size and count are known.
template <RepeatedMembers kRepeated>
class ApartParse final : public ArrayWatch {
 public:
  ApartParse(ArrivingText& text, const ParseOptions& options)
      : text_(text),
        options_(options),
        parser_(limits(options), options, /*hands_out=*/true),
        scan_(options.min_apart_bytes, options.apart_range_bytes, options.max_depth),
        readings_(std::make_shared<ApartReadings>(options, *options.spare_threads)) {}

  // Nothing when the text is not one value as the parse of the whole would read it, or does what the readings apart
  // cannot follow; once this returns, nothing reads into the sink any more.
  std::optional<Parsed> run() {
    for (std::string_view piece = text_.after(0); !piece.empty(); piece = text_.after(arrived_.size())) {
      arrived_ = arrived_.empty() ? piece : std::string_view(arrived_.data(), arrived_.size() + piece.size());
      scan_.scan(arrived_, *this);
      if (scan_.has_stopped()) watched_at_.reset();
      if (failed_ || !feed_whole_characters(watched_at_.value_or(arrived_.size()))) break;
    }
    failed_ = failed_ || !feed(arrived_.substr(fed_), /*more=*/false) || !parser_.done();
    if (failed_) {
      readings_->abandon();
      return std::nullopt;
    }
    const auto apart_names = readings_->finish();
    if (!apart_names) return std::nullopt;
    return parsed_of(parser_.handler(), options_, *apart_names);
  }

  bool offer(std::size_t begin) override {
    if (failed_ || !feed_to(begin)) return false;
    auto& handler = parser_.handler();
    if (!handler.is_before_diverted_member()) return false;
    const ValueReader* reader = handler.diverted_member_reader();
    if (reader != nullptr && !reader->reads_apart()) return false;
    watched_at_ = begin;
    return true;
  }

  void closed(const ScannedArray& array) override {
    watched_at_.reset();
    // A small array, or one that holds a large one, is read with the rest.
    if (failed_ || array.bytes() < options_.min_apart_bytes || array.holds_large) return;
    auto& handler = parser_.handler();
    ValueReader* reader = handler.diverted_member_reader();
    std::vector<ArraySize> sizes;
    std::vector<ApartArray> ranges = ranges_of(array, sizes);
    std::unique_ptr<RangeSinks> range_sinks = reader && !ranges.empty() ? reader->apart_ranges(sizes) : nullptr;
    if (reader != nullptr && range_sinks == nullptr) ranges.clear();
    std::unique_ptr<ValueSink> sink = reader && ranges.empty() ? reader->apart(array.size) : nullptr;
    if (reader != nullptr && sink == nullptr && range_sinks == nullptr) return;
    handler.expect_stand_in();
    if (!feed("null", /*more=*/true)) return;
    fed_ = array.end;
    if (!ranges.empty()) {
      readings_->add_ranges(ranges, std::move(range_sinks));
      return;
    }
    readings_->add({.text = arrived_.substr(array.begin, array.bytes()),
                    .max_depth = max_depth_of(array),
                    .sink = std::move(sink)});
  }

 private:
  static boost::json::parse_options limits(const ParseOptions& options) {
    boost::json::parse_options limits;
    limits.max_depth = options.max_depth;
    return limits;
  }

  // What is left of the depth allowed, for an array read as a text of its own.
  std::size_t max_depth_of(const ScannedArray& array) const { return options_.max_depth - (array.depth - 1); }

  // The ranges into which the scan cut an array, and the size of each; none when it was not cut, or when a range would
  // hold no element, which the parse of the whole refuses and the readings of the ranges might not.
  std::vector<ApartArray> ranges_of(const ScannedArray& array, std::vector<ArraySize>& sizes) const {
    std::vector<ApartArray> ranges;
    if (array.cuts.empty()) return ranges;
    RangeCut before;
    std::size_t begin = array.begin + 1;
    for (std::size_t index = 0; index <= array.cuts.size(); ++index) {
      const bool is_last = index == array.cuts.size();
      const RangeCut through = is_last ? RangeCut{.comma = array.end - 1,
                                                  .elements = array.size.elements,
                                                  .nested_elements = array.size.nested_elements}
                                       : array.cuts[index];
      const std::string_view elements = arrived_.substr(begin, through.comma - begin);
      if (std::ranges::all_of(elements, is_json_space)) return {};
      const std::size_t text_begin = index == 0 ? array.begin : begin;
      const std::size_t text_end = is_last ? array.end : through.comma;
      ranges.push_back({.text = arrived_.substr(text_begin, text_end - text_begin),
                        .opens = index != 0,
                        .closes = !is_last,
                        .max_depth = max_depth_of(array)});
      // The counts of a text that may be malformed are only guesses.
      const auto counted = [](std::size_t through, std::size_t before) { return through - std::min(before, through); };
      sizes.push_back({.elements = counted(through.elements, before.elements),
                       .nested_elements = counted(through.nested_elements, before.nested_elements),
                       .text_bytes = elements.size() + 2});
      before = through;
      begin = through.comma + 1;
    }
    return ranges;
  }

  // False, and the parse has failed, when the bytes are refused.
  bool feed(std::string_view bytes, bool more) {
    error_code error;
    if (parser_.write_some(more, bytes.data(), bytes.size(), error) != bytes.size() || error) failed_ = true;
    return !failed_;
  }
  bool feed_to(std::size_t end) {
    const bool fed = feed(arrived_.substr(fed_, end - fed_), /*more=*/true);
    fed_ = end;
    return fed;
  }
  // Boost 1.81's parser must not be given a part of a character (see parse_pieces()).
  bool feed_whole_characters(std::size_t end) {
    const std::string_view bytes = arrived_.substr(fed_, end - fed_);
    return feed_to(fed_ + bytes.size() - base::cut_scalar_bytes(bytes));
  }

  ArrivingText& text_;
  const ParseOptions& options_;
  boost::json::basic_parser<ValueBuilder<kRepeated>> parser_;
  ArrayScan scan_;
  std::shared_ptr<ApartReadings> readings_;
  std::string_view arrived_;
  // The text before this has been given to the parser, or read apart.
  std::size_t fed_ = 0;
  // Where the watched array begins, which the parser waits at.
  std::optional<std::size_t> watched_at_;
  bool failed_ = false;
};

std::optional<Parsed> parse_apart(ArrivingText& text, const ParseOptions& options) {
  return options.repeated_members == RepeatedMembers::Refuse
             ? ApartParse<RepeatedMembers::Refuse>(text, options).run()
             : ApartParse<RepeatedMembers::KeepLast>(text, options).run();
}

bool reads_apart(const ParseOptions& options) {
  return options.spare_threads != nullptr && options.diverted_to != nullptr && options.diverted_to->may_read_apart();
}

// A text that has arrived already.
class ArrivedText final : public ArrivingText {
 public:
  explicit ArrivedText(std::string_view text) : text_(text) {}
  std::string_view after(std::size_t offset) override { return offset < text_.size() ? text_.substr(offset) : ""; }
  std::string_view whole() const override { return text_; }

 private:
  std::string_view text_;
};

std::string_view wait_for_whole(ArrivingText& text) {
  for (std::size_t arrived = 0;;) {
    const std::string_view piece = text.after(arrived);
    if (piece.empty()) return text.whole();
    arrived += piece.size();
  }
}

constexpr std::string_view kReplacementEscape = "\\ufffd";
constexpr std::size_t kEscapeLength = kReplacementEscape.size();

enum class Surrogate { None, High, Low };

Surrogate leading_surrogate_escape(std::string_view text) {
  if (text.size() < kEscapeLength || !text.starts_with("\\u")) return Surrogate::None;
  // Fewer than four digits leave the unit below the surrogate range.
  unsigned unit = 0;
  std::from_chars(text.data() + 2, text.data() + kEscapeLength, unit, 16);
  if (unit < 0xD800 || unit > 0xDFFF) return Surrogate::None;
  return unit < 0xDC00 ? Surrogate::High : Surrogate::Low;
}

// A copy of `text` with every lone surrogate escape replaced, or nothing when there is none.
std::optional<std::string> replace_lone_surrogates(std::string_view text) {
  std::optional<std::string> repaired;
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
    const Surrogate surrogate = leading_surrogate_escape(text.substr(at));
    if (surrogate == Surrogate::None) {
      at += 2;  // Skips the escaped character too, which may be a backslash.
    } else if (surrogate == Surrogate::High &&
               leading_surrogate_escape(text.substr(at + kEscapeLength)) == Surrogate::Low) {
      at += 2 * kEscapeLength;
    } else {
      if (!repaired) repaired.emplace(text);
      repaired->replace(at, kEscapeLength, kReplacementEscape);
      at += kEscapeLength;
    }
  }
  return repaired;
}

// Where a text read once holds back bytes that a later piece completes: a character cut off, or an escape that may be
// half of a surrogate pair.
struct HeldBytes {
  // The first `feed` bytes can be given to the parser; the rest wait for the next piece.
  std::size_t feed = 0;
  // Where in those bytes a lone surrogate escape begins.
  std::vector<std::size_t> lone_surrogates;
};

// Tells how much of `bytes`, which begin outside any escape, can be fed now, and where its lone surrogate escapes are,
// as replace_lone_surrogates() finds them in the whole text. Nothing follows `bytes` when `is_last`.
HeldBytes split_fed_bytes(std::string_view bytes, bool is_last, bool finds_lone_surrogates) {
  HeldBytes held{.feed = bytes.size()};
  if (finds_lone_surrogates) {
    for (std::size_t at = bytes.find('\\'); at != std::string_view::npos; at = bytes.find('\\', at)) {
      // An escape is told from the twelve bytes that begin with it: itself and the one that may pair with it.
      if (!is_last && bytes.size() - at < 2 * kEscapeLength) {
        held.feed = at;
        break;
      }
      const Surrogate surrogate = leading_surrogate_escape(bytes.substr(at));
      if (surrogate == Surrogate::None) {
        at += 2;
      } else if (surrogate == Surrogate::High &&
                 leading_surrogate_escape(bytes.substr(at + kEscapeLength)) == Surrogate::Low) {
        at += 2 * kEscapeLength;
      } else {
        held.lone_surrogates.push_back(at);
        at += kEscapeLength;
      }
    }
  }
  if (!is_last) held.feed -= base::cut_scalar_bytes(bytes.substr(0, held.feed));
  return held;
}

// The first failure that a parse of the whole text reports for an unpaired surrogate escape at `at`, whose bytes and
// those after it begin `escape`: the same parser, given the string that holds the escape, fails at the same place in
// it.
std::string lone_surrogate_failure(std::string_view escape, std::size_t at) {
  const std::string text = fmt::format("\"{}", escape.substr(0, 2 * kEscapeLength));
  boost::json::basic_parser<ValueBuilder<RepeatedMembers::KeepLast>> parser({}, ParseOptions{});
  error_code error;
  const std::size_t consumed = parser.write_some(/*more=*/false, text.data(), text.size(), error);
  return fmt::format("{} at byte {}", error.message(), at + consumed - 1);
}

// A parse that reads a text once, as it arrives, and lets go of each piece as soon as it has been fed to the parser,
// so that the text is never held whole. Its value and names are those of parse_noting_names(): it replaces lone
// surrogate escapes as they come. A failure is told from where the parser met it, which for a fault inside an escape
// is a byte later than where the parse of the whole, told that nothing follows, places it.
template <RepeatedMembers kRepeated>
class OnceParse {
 public:
  OnceParse(ArrivingText& text, const ParseOptions& options)
      : text_(text), options_(options), parser_(limits(options), options) {}

  Result<Parsed, std::string> run() {
    std::size_t arrived = 0;
    for (std::string_view piece = text_.after(0); !piece.empty(); piece = text_.after(arrived)) {
      arrived += piece.size();
      if (!take(piece, /*is_last=*/false)) return fail(failure());
    }
    if (!take({}, /*is_last=*/true) || !feed({}, /*more=*/false) || !parser_.done()) return fail(failure());
    if (parser_.handler().repeated_member()) return fail(failure());
    return parsed_of(parser_.handler(), options_);
  }

 private:
  static boost::json::parse_options limits(const ParseOptions& options) {
    boost::json::parse_options limits;
    limits.max_depth = options.max_depth;
    return limits;
  }

  // The held bytes are joined to the head of the next piece, which is long enough to tell what they begin.
  static constexpr std::size_t kJoinedBytes = 4 * kEscapeLength;
  // A piece can be all of a large text that arrived at once: it is fed in writes of about this size, each let go of
  // once it has been read.
  static constexpr std::size_t kWriteBytes = 1024 * 1024;

  bool take(std::string_view piece, bool is_last) {
    if (!held_.empty()) {
      const std::size_t joined = std::min(piece.size(), kJoinedBytes);
      const std::string bytes = std::exchange(held_, {}) + std::string(piece.substr(0, joined));
      const bool is_whole_piece = joined == piece.size();
      if (!take_from(bytes, is_last && is_whole_piece)) return false;
      if (is_whole_piece) return true;
      // What is held again lies in the head of the piece, which is read on from where that begins.
      piece.remove_prefix(joined - held_.size());
      held_.clear();
    }
    return take_from(piece, is_last);
  }

  // Feeds what can be fed of `bytes`, which begin outside any escape, and holds back the rest.
  bool take_from(std::string_view bytes, bool is_last) {
    const HeldBytes held = split_fed_bytes(bytes, is_last, options_.lone_surrogates == LoneSurrogates::Replace);
    held_ = bytes.substr(held.feed);
    const std::string_view fed = bytes.substr(0, held.feed);
    if (held.lone_surrogates.empty()) return feed_in_writes(fed);
    if (!first_lone_surrogate_) {
      first_lone_surrogate_ =
          lone_surrogate_failure(bytes.substr(held.lone_surrogates.front()), fed_ + held.lone_surrogates.front());
      first_lone_surrogate_at_ = fed_ + held.lone_surrogates.front();
    }
    std::string repaired(fed);
    for (const std::size_t at : held.lone_surrogates) repaired.replace(at, kEscapeLength, kReplacementEscape);
    return feed_in_writes(repaired);
  }

  // Each write ends between two characters.
  bool feed_in_writes(std::string_view bytes) {
    while (bytes.size() > kWriteBytes) {
      const std::string_view write = bytes.substr(0, kWriteBytes);
      const std::size_t whole = write.size() - base::cut_scalar_bytes(write);
      if (!feed(bytes.substr(0, whole), /*more=*/true)) return false;
      bytes.remove_prefix(whole);
    }
    return feed(bytes, /*more=*/true);
  }

  // The text fed is let go of: what is held back has been copied.
  bool feed(std::string_view bytes, bool more) {
    const std::size_t consumed = parser_.write_some(more, bytes.data(), bytes.size(), error_);
    failed_at_ = fed_ + consumed;
    fed_ += bytes.size();
    if (!error_ && consumed < bytes.size()) error_ = boost::json::error::extra_data;
    text_.let_go_before(fed_);
    return !error_;
  }

  // As the parse of the whole would fail: at the first lone surrogate, when that came before what failed.
  std::string failure() const {
    if (first_lone_surrogate_ && first_lone_surrogate_at_ <= failed_at_) return *first_lone_surrogate_;
    if (const auto repeated = parser_.handler().repeated_member()) {
      return duplicate_field(base::cut_scalars(*repeated, kMaxNamedMemberScalars));
    }
    return fmt::format("{} at byte {}", error_.message(), failed_at_);
  }

  ArrivingText& text_;
  const ParseOptions& options_;
  boost::json::basic_parser<ValueBuilder<kRepeated>> parser_;
  error_code error_;
  std::string held_;
  // Bytes given to the parser so far, and where it failed.
  std::size_t fed_ = 0;
  std::size_t failed_at_ = 0;
  std::optional<std::string> first_lone_surrogate_;
  std::size_t first_lone_surrogate_at_ = 0;
};

void cut_below(Value& value, std::size_t depth, std::size_t max_built_depth) {
  if (Object* object = value.if_object()) {
    if (depth > max_built_depth) {
      object->clear();
      return;
    }
    for (Member& member : *object) cut_below(member.value(), depth + 1, max_built_depth);
  } else if (Array* array = value.if_array()) {
    if (depth > max_built_depth) {
      value = static_cast<std::uint64_t>(array->size());
      return;
    }
    for (Value& element : *array) cut_below(element, depth + 1, max_built_depth);
  }
}

}  // namespace

std::optional<std::uint32_t> read_parts(std::span<const std::string_view> parts, const ParseOptions& options) {
  return options.repeated_members == RepeatedMembers::Refuse ? read_parts<RepeatedMembers::Refuse>(parts, options)
                                                             : read_parts<RepeatedMembers::KeepLast>(parts, options);
}

void cut_at_depth(Value& value, std::size_t max_built_depth) {
  if (max_built_depth != 0) cut_below(value, 1, max_built_depth);
}

Result<Parsed, std::string> parse_noting_names(std::string_view text, ParseOptions options) {
  assert(options.watched_names.size() <= kMaxWatchedNames);
  if (reads_apart(options)) {
    ArrivedText arrived(text);
    return parse_noting_names(arrived, options);
  }
  auto first = parse_exactly(text, options);
  if (first || options.lone_surrogates == LoneSurrogates::Refuse) return first;
  if (const auto repaired = replace_lone_surrogates(text)) {
    if (auto second = parse_exactly(*repaired, options)) return second;
  }
  return first;
}

Result<Parsed, std::string> parse_noting_names(ArrivingText& text, ParseOptions options) {
  assert(options.watched_names.size() <= kMaxWatchedNames);
  if (reads_apart(options)) {
    if (auto parsed = parse_apart(text, options)) return *std::move(parsed);
    options.spare_threads = nullptr;
    return parse_noting_names(wait_for_whole(text), options);
  }
  if (auto parsed = parse_pieces(text, options)) return *std::move(parsed);
  // A text that is refused, or read again for its lone surrogates, is rare: it is read whole, for the same words.
  return parse_noting_names(wait_for_whole(text), options);
}

Result<Parsed, std::string> parse_once(ArrivingText& text, ParseOptions options) {
  assert(options.watched_names.size() <= kMaxWatchedNames);
  return options.repeated_members == RepeatedMembers::Refuse
             ? OnceParse<RepeatedMembers::Refuse>(text, options).run()
             : OnceParse<RepeatedMembers::KeepLast>(text, options).run();
}

Result<Value, std::string> parse(std::string_view text, ParseOptions options) {
  options.watched_names = {};
  auto parsed = parse_noting_names(text, options);
  if (!parsed) return fail(std::move(parsed).error());
  return std::move(parsed->value);
}

}  // namespace galvertine::json
