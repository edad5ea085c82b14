/*
 * Feeds a ValueSink from either a text or a built value. read_text() leaves the events to the
 * parser, while read_value() walks the tree and sends them through a ReaderStack, between the
 * sink's start() and finish().
 */
#include "json/events.h"

#include <utility>

namespace galvertine::json {
namespace {

// Calls itself for each nested value, so stack use grows with the depth of the value.
void read_into(const Value& value, ReaderStack& readers) {
  switch (value.kind()) {
    using enum boost::json::kind;
    case null: readers.scalar(Scalar::of_null()); return;
    case bool_: readers.scalar(Scalar::of_bool(value.get_bool())); return;
    case int64: readers.scalar(Scalar::of_int64(value.get_int64())); return;
    case uint64: readers.scalar(Scalar::of_uint64(value.get_uint64())); return;
    case double_: readers.scalar(Scalar::of_double(value.get_double())); return;
    case string: readers.scalar(Scalar::of_string(value.get_string())); return;
    case array:
      readers.begin_array();
      for (const Value& element : value.get_array()) read_into(element, readers);
      // The size comes from the array, since the stack's own count stands still when one reader
      // takes every element.
      readers.end_array(value.get_array().size());
      return;
    case object:
      readers.begin_object();
      for (const Member& member : value.get_object()) {
        // Chooses the reader that the value's first event then takes, so it must come first.
        readers.key(member.key());
        read_into(member.value(), readers);
      }
      readers.end_object();
      return;
  }
  std::unreachable();
}

}  // namespace

std::optional<double> NumberBits::as_number() const {
  switch (kind) {
    // The bits are reinterpreted before they are converted: all 64 set give -1, not about 1.8e19.
    case Kind::Int64: return static_cast<double>(std::bit_cast<std::int64_t>(bits));
    case Kind::UInt64: return static_cast<double>(bits);
    case Kind::Double: return std::bit_cast<double>(bits);
    case Kind::None: return std::nullopt;
  }
  std::unreachable();
}

Result<void, std::string> read_text(std::string_view text, ValueSink& sink, ParseOptions options) {
  // Replaces what the caller set in these two fields, in this function's own copy.
  options.diverted_member = {};
  options.diverted_to = &sink;
  TRY(parse_noting_names(text, options));
  return {};
}

void read_value(View value, ValueSink& sink) {
  ReaderStack readers;
  readers.start(sink.start());
  if (value.exists()) {
    read_into(*value.get(), readers);
  } else {
    readers.scalar(Scalar::of_null());
  }
  sink.finish();
}

}  // namespace galvertine::json
