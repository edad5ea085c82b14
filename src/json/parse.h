// Parses one JSON text. Doubles are read exactly, depth is always bounded, a repeated member name keeps its last value
// unless the caller refuses it, and only white space may follow the value. Safe to call on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/value.h"

namespace galvertine::json {

inline constexpr std::size_t kDefaultMaxDepth = 127;

// What becomes of an escape such as "\ud800" that is not half of a pair. JavaScript writes them for text cut inside a
// character.
enum class LoneSurrogates { Refuse, Replace };

// What becomes of a member name that an object gives twice. A document that must mean one thing to every reader, such
// as one that names a key, refuses it; the refusal costs nothing to the texts that keep the last value.
enum class RepeatedMembers { KeepLast, Refuse };

inline constexpr std::size_t kMaxWatchedNames = 32;

// An array shorter than this is read with the rest of its text, even where it could be read apart.
inline constexpr std::size_t kApartArrayBytes = 32 * 1024;
// An array read apart whose reader can take it in ranges is cut into ranges of about this size.
inline constexpr std::size_t kApartRangeBytes = 128 * 1024;

class ValueSink;

// Other threads, to which a parse hands the large arrays of a text to read while it reads the rest. A job that is
// handed over may run late or never: the parse reads itself what no other thread has begun, and a late job finds
// nothing left.
class SpareThreads {
 public:
  virtual ~SpareThreads() = default;
  virtual void run(std::function<void()> job) = 0;
};

struct ParseOptions {
  // How many arrays and objects may be open at once.
  std::size_t max_depth = kDefaultMaxDepth;
  LoneSurrogates lone_surrogates = LoneSurrogates::Refuse;
  RepeatedMembers repeated_members = RepeatedMembers::KeepLast;
  // Member names that the parse looks out for, at most kMaxWatchedNames: see Parsed.
  std::span<const std::string_view> watched_names = {};
  // For a text that is to be checked rather than read: an array deeper than this is read in full but built as the
  // number of its elements, an object as an empty object. The text itself is at depth 1. 0 builds everything.
  std::size_t max_built_depth = 0;
  // The value of this member of the outermost object goes to `diverted_to` event by event (see "json/events.h") and is
  // built as null. A member given twice goes there twice, each reading started afresh, and so does every value when the
  // text is read again for its lone surrogates.
  std::string_view diverted_member = {};
  ValueSink* diverted_to = nullptr;
  // Where the sink may read apart (see ValueReader::apart() in "json/events.h"), each array of the diverted value of
  // at least min_apart_bytes whose reader can is read on one of these threads. The readings and the result are those of
  // a parse on one thread; a text that is refused, or that does anything the readings apart could not follow, is read
  // again on one thread for the same words. One whose reader takes ranges (ValueReader::apart_ranges()) is cut, between
  // two elements, into ranges of about apart_range_bytes, which are read at once.
  SpareThreads* spare_threads = nullptr;
  std::size_t min_apart_bytes = kApartArrayBytes;
  std::size_t apart_range_bytes = kApartRangeBytes;
  // The length of a text that is parsed as it arrives, where it is known before: a value built of it is put together
  // in room taken for that much at once. 0 for none.
  std::size_t text_bytes = 0;
  // A member name of the outermost object that the parse counts, for a caller to whom one given twice matters although
  // the value keeps the last: see Parsed.
  std::string_view counted_outer_name = {};
};

// A value, and which watched names it has for a member anywhere in it, so that nobody walks a large value again to
// find out.
struct Parsed {
  Value value;
  // Bit i stands for watched_names[i]. Names are compared after their escapes are read.
  std::uint32_t names_met = 0;
  // How many times the outermost object gives counted_outer_name.
  std::size_t outer_name_count = 0;
};

// A text that is handed to the parse as it arrives, such as a large frame still being read from a pipe. Its pieces lie
// one after another in one buffer that stays where it is while the text lives.
class ArrivingText {
 public:
  virtual ~ArrivingText() = default;
  // Waits for text beyond the first `offset` bytes, and answers all of it that has arrived. Empty once the text has
  // ended, when all the text has been answered or its arrival has broken off.
  virtual std::string_view after(std::size_t offset) = 0;
  // All that arrived, once after() has answered empty.
  virtual std::string_view whole() const = 0;
  // Told by a parse that reads the text only once (parse_once()): the text before `offset` is not asked for again, and
  // neither is whole(), so it may be let go.
  virtual void let_go_before(std::size_t /*offset*/) {}
};

// A failure says what is wrong and where, and never quotes the text, except for the name of a refused repeated member,
// which it words as the record reader does.
Result<Value, std::string> parse(std::string_view text, ParseOptions options = {});
// The same cut as a parse with max_built_depth makes, of a value that was built whole.
void cut_at_depth(Value& value, std::size_t max_built_depth);
Result<Parsed, std::string> parse_noting_names(std::string_view text, ParseOptions options);
// The same, read piece by piece as the text arrives; the result and the events are those of a parse of the whole.
Result<Parsed, std::string> parse_noting_names(ArrivingText& text, ParseOptions options);

// The same, for a text too large to be held beside what is read of it: read once as it arrives, and let go of as it
// is read, so that it is never held whole. The value, the events and the names are those of a parse of the whole, lone
// surrogates included, and so is a failure, but that a fault inside an escape may be placed one byte on. It never
// reads apart.
Result<Parsed, std::string> parse_once(ArrivingText& text, ParseOptions options);

// Parses text written by JavaScript: each lone surrogate becomes U+FFFD.
inline Result<Value, std::string> json_value_from_slice(std::string_view text,
                                                        std::size_t max_depth = kDefaultMaxDepth) {
  return parse(text, {.max_depth = max_depth, .lone_surrogates = LoneSurrogates::Replace});
}

}  // namespace galvertine::json
