/*
 * Reads parsed values into C++ structs through constexpr tables and checks the results, the moves
 * and the exact error texts. The tables nest: kSettings hands shapes to kShape, which picks the
 * record to read by its tag. read_settings parses a text and passes it to kSettings either as a
 * const value or as one given up, and the tests for reading and for failures go both ways. The
 * Bundle test calls a table of its own and compares storage addresses.
 */
#include "json/record.h"

#include <map>
#include <utility>
#include <variant>

#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/view.h"
#include "json/writer.h"

namespace galvertine::json {
namespace {

enum class Mode { Agent, Navigation };
// A word may come as a string or as an object with that single key and null inside, so
// {"navigation": null} reads as Navigation. The same table turns the value back into its name.
constexpr auto kMode = words<Mode>({{"agent", Mode::Agent}, {"navigation", Mode::Navigation}});

// A record that leaves out tilt keeps the 5 given here: [9] reads as width 9 and tilt 5.
struct Size {
  std::uint32_t width;
  std::int8_t tilt = 5;
};
// Strict means that an unknown name is an error, where kSettings skips the member `other`. The
// width is required, so [] fails, while one element is enough because tilt is defaulted.
constexpr auto kSize = strict_record<Size>("Size", field("width", &Size::width), defaulted("tilt", &Size::tilt));

struct Nothing {};
using Shape = std::variant<Size, Nothing>;
// The tag is the member `kind` of an object or the first element of an array, and it is taken off
// before the rest is counted: ["size", 1, -128] gives width 1 and tilt -128, and ["size"] alone
// fails with length 0.
constexpr auto kShape = tagged_union<Shape>("Shape", "kind", alternative("size", kSize),
                                            alternative("nothing", lenient_record<Nothing>("Nothing")));

// A field's own reader may change the type: the JSON holds a string and the struct its length, so
// "four" becomes 4. TRY returns the error at once when the value is not a string.
ReadResult<std::size_t> read_length(const Value& value) {
  return TRY(read<std::string>(value)).size();
}

struct Settings {
  std::string id;
  std::optional<std::uint64_t> timeout;
  std::optional<Mode> mode;
  std::optional<std::vector<Shape>> shapes;
  std::map<std::string, std::optional<double>> weights;
  std::optional<std::array<bool, 2>> pair;
  std::optional<Value> kept;
  std::optional<std::size_t> length;
  std::optional<Size> size;
};
// The order here also settles which array element fills which field. The count of fields, 9,
// appears in an error text below, so adding a field changes that text.
constexpr auto kSettings = lenient_record<Settings>(
    "Settings", field("id", &Settings::id), field("timeout", &Settings::timeout), field("mode", &Settings::mode, kMode),
    field("shapes", &Settings::shapes, kShape), defaulted("weights", &Settings::weights),
    field("pair", &Settings::pair), field("kept", &Settings::kept), field("length", &Settings::length, read_length),
    field("size", &Settings::size, kSize));

// A table reads a value that it may only look at, or takes one that its caller gives up: both read the same.
ReadResult<Settings> read_settings(std::string_view text, bool taken) {
  Value value = parse(text).value();
  return taken ? kSettings(std::move(value)) : kSettings(std::as_const(value));
}

TEST(JsonRecord, ReadsEveryKindOfField) {
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "taken" : "read");
    const auto settings = read_settings(R"({"id": "s", "timeout": null, "mode": {"navigation": null}, "other": 1,
      "shapes": [{"kind": "size", "width": 4294967295}, ["size", 1, -128], {"kind": "nothing", "x": 1}],
      "weights": {"a": 2, "b": null}, "pair": [true, false], "kept": [7], "length": "four", "size": [9]})",
                                        taken);
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->id, "s");
    EXPECT_EQ(settings->timeout, std::nullopt);
    EXPECT_EQ(kMode.name(settings->mode.value()), "navigation");
    // The largest u32 is still accepted; 4294967296 is among the failures below.
    EXPECT_EQ(std::get<Size>(settings->shapes->at(0)).width, 4294967295u);
    EXPECT_EQ(std::get<Size>(settings->shapes->at(1)).tilt, -128);
    EXPECT_TRUE(std::holds_alternative<Nothing>(settings->shapes->at(2)));
    // A null inside the map stays as an entry without a value and does not drop its key.
    EXPECT_EQ(settings->weights, (decltype(settings->weights){{"a", 2.0}, {"b", std::nullopt}}));
    EXPECT_EQ(settings->pair, (std::array{true, false}));
    EXPECT_TRUE(settings->kept.value() == parse("[7]").value());
    EXPECT_EQ(settings->length, 4u);
    EXPECT_EQ(settings->size->tilt, 5);
  }
}

struct Bundle {
  Object flat;
  std::optional<Value> kept;
  Array listed;
};
constexpr auto kBundle = lenient_record<Bundle>("Bundle", field("flat", &Bundle::flat), field("kept", &Bundle::kept),
                                                defaulted("listed", &Bundle::listed));

// What a large answer holds is moved out of it, not copied, whether the record is an object or an array of its fields.
TEST(JsonRecord, TakesTheMembersOfAValueGivenUp) {
  for (const std::string_view text :
       {R"({"flat": {"a": "x"}, "kept": ["y"], "listed": [1, 2]})", R"([{"a": "x"}, ["y"], [1, 2]])"}) {
    Value value = parse(text).value();
    const View held = value;
    const Value* const flat = value.is_object() ? held["flat"].get() : held[0].get();
    const Value* const kept = value.is_object() ? held["kept"].get() : held[1].get();
    const Value* const listed = value.is_object() ? held["listed"].get() : held[2].get();
    // The addresses must be noted before the move, and afterwards they are compared but not
    // followed. Each container in the texts has an element, because begin() of an empty object
    // could not be dereferenced.
    const void* const flat_storage = &*flat->get_object().begin();
    const void* const kept_storage = kept->get_array().data();
    const void* const listed_storage = listed->get_array().data();

    const Bundle bundle = kBundle(std::move(value)).value();
    // The same address means that the elements themselves changed hands. A copy would need storage
    // of its own, as `value` is still in scope and would hold the old one.
    EXPECT_EQ(&*bundle.flat.begin(), flat_storage) << text;
    EXPECT_EQ(bundle.kept->get_array().data(), kept_storage) << text;
    EXPECT_EQ(bundle.listed.data(), listed_storage) << text;
    EXPECT_EQ(to_string(bundle.flat), R"({"a":"x"})");
    EXPECT_EQ(to_string(*bundle.kept), R"(["y"])");
  }
}

TEST(JsonRecord, WordsEveryFailure) {
  // The order of the text does not settle which failure is told: with timeout, id and mode all
  // wrong it is the id, and of the weights b and a it is a. A bad member is told ahead of a
  // missing one, as {"timeout": -1} has no id and still reports the timeout. A whole number
  // written as 1500.0 does not pass for an integer.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"null", "invalid type: null, expected struct Settings"},
      {"{}", "missing field `id`"},
      {R"({"id": null})", "invalid type: null, expected a string"},
      {R"({"timeout": 1500.0})", "invalid type: floating point `1500.0`, expected u64"},
      {R"({"timeout": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"timeout": "a\"b"})", R"(invalid type: string "a\"b", expected u64)"},
      {R"({"timeout": [], "id": true, "mode": 1})", "invalid type: boolean `true`, expected a string"},
      {R"({"weights": null})", "invalid type: null, expected a map"},
      {R"({"weights": {"b": [], "a": {}}})", "invalid type: map, expected f64"},
      {R"({"size": {"width": 4294967296}})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"size": {"tilt": 128}})", "invalid value: integer `128`, expected i8"},
      {R"({"size": {"width": [], "depth": 1}})", "unknown field `depth`, expected `width` or `tilt`"},
      {R"({"size": []})", "invalid length 0, expected struct Size with 2 elements"},
      {R"({"size": [1, 2, 3]})", "invalid length 3, expected fewer elements in array"},
      {R"(["s"])", "invalid length 1, expected struct Settings with 9 elements"},
      {R"({"mode": "x"})", "unknown variant `x`, expected `agent` or `navigation`"},
      {R"({"mode": 3})", "invalid type: integer `3`, expected string or map"},
      {R"({"mode": {}})", "invalid value: map, expected map with a single key"},
      {R"({"mode": {"agent": []}})", "invalid type: sequence, expected unit"},
      {R"({"pair": [true]})", "invalid length 1, expected an array of length 2"},
      {R"({"pair": [true, true, true]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"pair": [true, 0]})", "invalid type: integer `0`, expected a boolean"},
      {R"({"shapes": {}})", "invalid type: map, expected a sequence"},
      {R"({"shapes": [1]})", "invalid type: integer `1`, expected tagged union Shape"},
      {R"({"shapes": [[]]})", "missing field `kind`"},
      {R"({"shapes": [{"a": 1, "kind": 3}]})", "invalid type: integer `3`, expected variant identifier"},
      {R"({"shapes": [["size"]]})", "invalid length 0, expected struct variant Shape::Size with 2 elements"},
      {R"({"shapes": [["nothing", 1]]})", "invalid length 1, expected 0 elements in sequence"},
  };
  for (const auto& [text, expected] : cases) {
    for (const bool taken : {false, true}) {
      const auto settings = read_settings(text, taken);
      ASSERT_FALSE(settings) << text;
      EXPECT_EQ(settings.error(), expected) << (taken ? "taken" : "read");
    }
  }
}

}  // namespace
}  // namespace galvertine::json
