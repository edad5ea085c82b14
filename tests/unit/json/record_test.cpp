#include "json/record.h"

#include <map>
#include <variant>

#include <gtest/gtest.h>

#include "json/parse.h"

namespace galvertine::json {
namespace {

enum class Mode { Agent, Navigation };
constexpr auto kMode = words<Mode>({{"agent", Mode::Agent}, {"navigation", Mode::Navigation}});

struct Size {
  std::uint32_t width;
  std::int8_t tilt = 5;
};
constexpr auto kSize = strict_record<Size>("Size", field("width", &Size::width), defaulted("tilt", &Size::tilt));

struct Nothing {};
using Shape = std::variant<Size, Nothing>;
constexpr auto kShape = tagged_union<Shape>("Shape", "kind", alternative("size", kSize),
                                            alternative("nothing", lenient_record<Nothing>("Nothing")));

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
constexpr auto kSettings = lenient_record<Settings>(
    "Settings", field("id", &Settings::id), field("timeout", &Settings::timeout), field("mode", &Settings::mode, kMode),
    field("shapes", &Settings::shapes, kShape), defaulted("weights", &Settings::weights),
    field("pair", &Settings::pair), field("kept", &Settings::kept), field("length", &Settings::length, read_length),
    field("size", &Settings::size, kSize));

TEST(JsonRecord, ReadsEveryKindOfField) {
  const auto settings = kSettings(parse(R"({"id": "s", "timeout": null, "mode": {"navigation": null}, "other": 1,
      "shapes": [{"kind": "size", "width": 4294967295}, ["size", 1, -128], {"kind": "nothing", "x": 1}],
      "weights": {"a": 2, "b": null}, "pair": [true, false], "kept": [7], "length": "four", "size": [9]})")
                                      .value());
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->id, "s");
  EXPECT_EQ(settings->timeout, std::nullopt);
  EXPECT_EQ(kMode.name(settings->mode.value()), "navigation");
  EXPECT_EQ(std::get<Size>(settings->shapes->at(0)).width, 4294967295u);
  EXPECT_EQ(std::get<Size>(settings->shapes->at(1)).tilt, -128);
  EXPECT_TRUE(std::holds_alternative<Nothing>(settings->shapes->at(2)));
  EXPECT_EQ(settings->weights, (decltype(settings->weights){{"a", 2.0}, {"b", std::nullopt}}));
  EXPECT_EQ(settings->pair, (std::array{true, false}));
  EXPECT_TRUE(settings->kept.value() == parse("[7]").value());
  EXPECT_EQ(settings->length, 4u);
  EXPECT_EQ(settings->size->tilt, 5);
}

TEST(JsonRecord, WordsEveryFailure) {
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
    const auto settings = kSettings(parse(text).value());
    ASSERT_FALSE(settings) << text;
    EXPECT_EQ(settings.error(), expected);
  }
}

}  // namespace
}  // namespace galvertine::json
