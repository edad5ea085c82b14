/*
 * Checks a parsed JSON value against a table of field names or words, and reports a mismatch as a
 * failed ReadResult. A record walk hands a field's index and value to a callback, which does the
 * storing, so nothing here knows the target type. Reading and taking run through the same
 * templates and differ only in whether the members are const. Words and tags become an index into
 * the caller's list. For a tagged union, read_tag() has to succeed before the record is walked
 * with `within` set.
 */
#include "json/record.h"

#include <algorithm>
#include <bitset>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "json/view.h"

namespace galvertine::json::detail {
namespace {

using Names = std::span<const std::string_view>;

std::optional<std::size_t> index_of(Names names, std::string_view name) {
  const auto found = std::ranges::find(names, name);
  if (found == names.end()) return std::nullopt;
  return static_cast<std::size_t>(found - names.begin());
}

std::string unknown_name(std::string_view what, std::string_view found, Names known) {
  const std::string start = fmt::format("unknown {} `{}`", what, found);
  // `what` is a singular noun that gets an "s" here: an empty table gives "there are no variants".
  if (known.empty()) return fmt::format("{}, there are no {}s", start, what);
  if (known.size() <= 2) return fmt::format("{}, expected `{}`", start, fmt::join(known, "` or `"));
  return fmt::format("{}, expected one of `{}`", start, fmt::join(known, "`, `"));
}

ReadResult<std::size_t> find_variant(std::string_view word, Names words) {
  if (const auto index = index_of(words, word)) return *index;
  return fail(unknown_name("variant", word, words));
}

std::string record_name(const RecordShape& shape, const UnionShape* within) {
  return within ? fmt::format("struct variant {}::{}", within->name, shape.name) : fmt::format("struct {}", shape.name);
}

// The walks below serve both the reading of a value and the taking of one: `Held` is `const Value` or `Value`.
template <class Held, class Receiver>
ReadResult<void> read_by_key(Held& value, const RecordShape& shape, const UnionShape* within,
                             const Receiver& read_field) {
  // One bit per field. RecordReader asserts at compile time that it has at most kMaxFields fields,
  // so set() stays in range.
  std::bitset<kMaxFields> seen;
  // Keeping the fault of the smallest key reports what a walk in key order would, without sorting sound records.
  ReadResult<void> outcome;
  // Views a key inside the object. A taker is handed only member values, never keys.
  std::string_view faulty_key;
  for (auto& member : value.get_object()) {
    const std::string_view key = member.key();
    // The tag was dealt with by read_tag() and is no field, so a strict record must not refuse it.
    // Once a fault is held, larger keys can't replace it: with bad members in the order "c", "a",
    // "b", the fault of "c" gives way to that of "a", and "b" is passed over unread.
    if ((within && key == within->tag) || (!outcome && key > faulty_key)) continue;
    ReadResult<void> result;
    if (const auto index = index_of(shape.keys, key)) {
      seen.set(*index);
      result = read_field(*index, member.value());
    } else if (shape.unknown_keys == UnknownKeys::Refuse) {
      result = fail(unknown_name("field", key, shape.keys));
    }
    if (!result) {
      outcome = std::move(result);
      faulty_key = key;
    }
  }
  // This return has to precede the search for missing fields, because members skipped after a
  // fault were not marked in `seen`.
  if (!outcome) return outcome;

  for (std::size_t index = 0; index < shape.keys.size(); ++index) {
    // Optional and Defaulted fields may both be absent here, and their members then stay as the
    // record was initialized.
    if (!seen[index] && shape.presence[index] == Presence::Required) return fail(missing_field(shape.keys[index]));
  }
  return {};
}

template <class Held, class Receiver>
ReadResult<void> read_by_position(std::span<Held> elements, const RecordShape& shape, const UnionShape* within,
                                  const Receiver& read_field) {
  const std::size_t count = shape.keys.size();
  for (std::size_t index = 0; index < count; ++index) {
    if (index < elements.size()) {
      TRY(read_field(index, elements[index]));
    } else if (shape.presence[index] != Presence::Defaulted) {
      // Position is stricter than keys: only a Defaulted field may be left off the end. An
      // Optional one still needs its element, which can be null if its reader accepts that.
      return fail(invalid_length(index, record_name(shape, within) + " with " + count_of_elements(count)));
    }
  }
  // Surplus elements are looked at last, so a fault inside a known field is reported before a
  // wrong length.
  if (elements.size() <= count) return {};
  return fail(
      invalid_length(elements.size(), within ? count_of_elements(count) + " in sequence" : "fewer elements in array"));
}

template <class Held, class Receiver>
ReadResult<void> walk_record(Held& value, const RecordShape& shape, const UnionShape* within,
                             const Receiver& read_field) {
  if (value.is_object()) return read_by_key(value, shape, within, read_field);
  if (value.is_array()) {
    auto& elements = value.get_array();
    // Within a union, element 0 holds the tag and is dropped, so field 0 reads element 1.
    // subspan(1) needs a non-empty array, which read_tag() has established by finding the tag.
    return read_by_position(std::span<Held>(elements.data(), elements.size()).subspan(within ? 1 : 0), shape, within,
                            read_field);
  }
  return fail(invalid_type(value, record_name(shape, within)));
}

}  // namespace

ReadResult<void> read_record(const Value& value, const RecordShape& shape, const UnionShape* within,
                             const FieldReceiver& read_field) {
  return walk_record(value, shape, within, read_field);
}

// The members reach `take_field` mutable and may be moved from as the walk goes. A failure partway
// can therefore leave `value` partly emptied.
ReadResult<void> take_record(Value& value, const RecordShape& shape, const UnionShape* within,
                             const FieldTaker& take_field) {
  return walk_record(value, shape, within, take_field);
}

ReadResult<std::size_t> read_word(const Value& value, Names words) {
  if (value.is_string()) return find_variant(value.get_string(), words);
  if (!value.is_object()) return fail(invalid_type(value, "string or map"));
  // Also turns away an empty object, which must happen before begin() is dereferenced.
  if (value.get_object().size() != 1) return fail(invalid_value(value, "map with a single key"));
  const Member& only = *value.get_object().begin();
  // The word is resolved before its content is checked, so an unknown word with a non-null value
  // is reported as an unknown variant.
  const std::size_t index = TRY(find_variant(only.key(), words));
  if (!only.value().is_null()) return fail(invalid_type(only.value(), "unit"));
  return index;
}

ReadResult<std::size_t> read_tag(const Value& value, const UnionShape& shape, Names words) {
  if (!value.is_structured()) return fail(invalid_type(value, fmt::format("tagged union {}", shape.name)));
  const View tag = value.is_object() ? View(value)[shape.tag] : View(value)[0];
  // A tag that is present but null exists, so it falls through to the type fault below. This check
  // also makes the later dereference of tag.get() valid.
  if (!tag.exists()) return fail(missing_field(shape.tag));
  if (const auto word = tag.string()) return find_variant(*word, words);
  return fail(invalid_type(*tag.get(), "variant identifier"));
}

}  // namespace galvertine::json::detail
