// Input: any text. The parser, the writer and the raw scanner must agree about it.
#include <array>
#include <cstdint>

#include "base/text.h"
#include "fuzzer.h"
#include "json/parse.h"
#include "json/raw.h"
#include "json/writer.h"
#include "support/arriving_pieces.h"

namespace galvertine::fuzz {
namespace {

void check_round_trip(const json::Value& value) {
  const std::string text = json::to_string(value);
  REQUIRE(base::is_valid_utf8(text));
  REQUIRE(json::serialized_size(value) == text.size());
  REQUIRE(json::parse(text) == value);
}

void check_raw_members(const std::vector<json::RawMember>& members, const json::Value& value) {
  json::Object rebuilt;
  for (const auto& [name, text] : members) rebuilt[json::unescape(name)] = json::json_value_from_slice(text).value();
  REQUIRE(rebuilt == value.as_object());
}

void check_raw_elements(const std::vector<std::string_view>& elements, const json::Value& value) {
  REQUIRE(json::array_of(elements, parse_or_null) == value.as_array());
}

// Refusing a repeated member changes nothing else: what it accepts reads the same, and it refuses only for a name.
void check_repeated_members(std::string_view input, const Result<json::Value, std::string>& kept) {
  const auto once_each = json::parse(input, {.repeated_members = json::RepeatedMembers::Refuse});
  if (once_each) REQUIRE(kept && *kept == *once_each);
  if (kept && !once_each) REQUIRE(once_each.error().starts_with("duplicate field `"));
}

constexpr std::array<std::string_view, 2> kWatchedNames = {"a", ""};

std::uint32_t watched_names_in(const json::Value& value) {
  std::uint32_t met = 0;
  if (const json::Object* object = value.if_object()) {
    for (const json::Member& member : *object) {
      for (std::size_t index = 0; index < kWatchedNames.size(); ++index) {
        if (member.key() == kWatchedNames[index]) met |= std::uint32_t{1} << index;
      }
      met |= watched_names_in(member.value());
    }
  } else if (const json::Array* array = value.if_array()) {
    for (const json::Value& element : *array) met |= watched_names_in(element);
  }
  return met;
}

// A parse that builds less refuses what the parse refuses, builds what a cut leaves, and notes every watched name that
// the value has (and perhaps one that a repeated member lost).
void check_cut_parses(std::string_view input, const Result<json::Value, std::string>& whole) {
  for (const std::size_t depth : {0, 1, 2}) {
    const auto cut = json::parse_noting_names(input, {.watched_names = kWatchedNames, .max_built_depth = depth});
    REQUIRE(cut.has_value() == whole.has_value());
    if (!whole) continue;
    REQUIRE((watched_names_in(*whole) & ~cut->names_met) == 0);
    json::Value expected = *whole;
    json::cut_at_depth(expected, depth);
    REQUIRE(cut->value == expected);
  }
}

// Reading event by event accepts what the parse accepts and gives what it builds, and a diverted member leaves the
// rest built as it was.
void check_event_reading(std::string_view input, const Result<json::Value, std::string>& whole) {
  Rebuilt streamed;
  REQUIRE(json::read_text(input, streamed).has_value() == whole.has_value());
  Rebuilt member;
  const auto diverted = json::parse(input, {.diverted_member = "a", .diverted_to = &member});
  REQUIRE(diverted.has_value() == whole.has_value());
  if (!whole) return;
  REQUIRE(streamed.finished && streamed.value == *whole);
  Rebuilt replayed;
  json::read_value(*whole, replayed);
  REQUIRE(replayed.value == *whole);

  json::Value expected = *whole;
  json::Object* object = expected.if_object();
  REQUIRE(member.finished == (object && object->contains("a")));
  if (member.finished) {
    REQUIRE(member.value == (*object)["a"]);
    (*object)["a"] = nullptr;
  }
  REQUIRE(*diverted == expected);
}

// A text read as it arrives, however it is cut, reads as the whole of it does: value, names, events and failure.
void check_arriving(std::string_view input) {
  const json::ParseOptions options = {.max_depth = protocol::kMaxHeaderDepth,
                                      .lone_surrogates = json::LoneSurrogates::Replace,
                                      .watched_names = kWatchedNames,
                                      .diverted_member = "a"};
  Rebuilt whole_sink;
  auto whole_options = options;
  whole_options.diverted_to = &whole_sink;
  const auto whole = json::parse_noting_names(input, whole_options);
  for (const std::size_t piece : {std::size_t{1}, input.size() % 7 + 2}) {
    Rebuilt sink;
    auto piece_options = options;
    piece_options.diverted_to = &sink;
    testing::ArrivingPieces pieces(input, piece);
    const auto read = json::parse_noting_names(pieces, piece_options);
    REQUIRE(read.has_value() == whole.has_value());
    if (!whole) {
      REQUIRE(read.error() == whole.error());
      continue;
    }
    REQUIRE(read->value == whole->value && read->names_met == whole->names_met);
    REQUIRE(sink.finished == whole_sink.finished && sink.value == whole_sink.value);
  }
}

}  // namespace

void check_input(std::string_view input) {
  const auto value = json::json_value_from_slice(input);
  const auto members = json::raw_members(input);
  const auto elements = json::raw_elements(input);
  const auto strict = json::parse(input);
  if (strict) REQUIRE(value == *strict);
  check_repeated_members(input, strict);
  check_cut_parses(input, strict);
  check_event_reading(input, strict);
  check_arriving(input);
  if (!value) return;

  check_round_trip(*value);
  REQUIRE(members.has_value() == value->is_object() && elements.has_value() == value->is_array());
  if (members) check_raw_members(*members, *value);
  if (elements) check_raw_elements(*elements, *value);
}

}  // namespace galvertine::fuzz
