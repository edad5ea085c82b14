/*
 * Checks the JSON text layer in both directions: which texts the parsers accept and what they
 * build, how the writer spells values, and what a View returns for a wrong path. Several tests
 * parse a text and write it back, so a fault on either side can show in the same place.
 * json_value_from_slice and parse differ over lone surrogates, which the first replaces and the
 * second refuses. Where a record is streamed, serialized_size is compared with the length of the
 * real text, since the two must not drift apart.
 */
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/encoding.h"
#include "base/random.h"
#include "json/parse.h"
#include "json/view.h"
#include "json/writer.h"

namespace galvertine::json {
namespace {

// No JSON text is the bare word refused, so it cannot be mistaken for a rewritten value.
std::string rewritten(std::string_view text) {
  const auto value = json_value_from_slice(text);
  return value ? to_string(*value) : "refused";
}

TEST(JsonText, RandomDoublesSurviveWritingAndParsing) {
  std::mt19937_64 random(7);
  std::vector<double> numbers;
  // A turn adds one number or two, so the list ends at 100,000 or 100,001. Random bit patterns
  // reach the whole range of exponents, and the uniform draw adds ordinary magnitudes. Infinities
  // and NaN are skipped because JSON has no spelling for them.
  while (numbers.size() < 100'000) {
    if (const auto number = std::bit_cast<double>(random()); std::isfinite(number)) numbers.push_back(number);
    numbers.push_back(std::uniform_real_distribution(-2000.0, 2000.0)(random));
  }
  const std::string text = to_string(numbers);
  const Value parsed = parse(text).value();
  for (std::size_t index = 0; index < numbers.size(); ++index) ASSERT_EQ(parsed.at(index).as_double(), numbers[index]);
  // -0.0 equals 0.0 in C++, so the comparison above would miss a lost sign; the text shows it.
  EXPECT_EQ(to_string(parsed), text);
}

TEST(JsonText, RewritesInCanonicalForm) {
  // Members come out in byte order and the last of a repeated name is kept, so b is 2 and é
  // follows the ASCII names. An integer too large for 64 bits becomes a double, as
  // 18446744073709551616 does, and 1e-999 sinks to 0.0. A surrogate without its partner turns into
  // U+FFFD, while a proper pair after a stray one is still joined.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"( {"b": 1, "é": 0, "a": [true, null, {}], "B": [], "b": 2} )", R"({"B":[],"a":[true,null,{}],"b":2,"é":0})"},
      {"[1500.0,1e2,-0.0,0.1,1e15,1e16,1.5e-7,0.00001,1e-999]",
       "[1500.0,100.0,-0.0,0.1,1000000000000000.0,1e16,1.5e-7,0.00001,0.0]"},
      {"[18446744073709551615,-9223372036854775808,18446744073709551616]",
       "[18446744073709551615,-9223372036854775808,1.8446744073709552e19]"},
      {"0.30000000000000004", "0.30000000000000004"},
      {R"("plain run of text\"\\\/\b\f\n\r\t\u0001\u001f\u00e9")",
       R"("plain run of text\"\\/\b\f\n\r\t\u0001\u001fé")"},
      {R"(["\ud800","\udc00","\uD800\u0041","\ud800\ud83d\ude00","\\ud800"])", R"(["�","�","�A","�😀","\\ud800"])"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(rewritten(text), expected);
}

TEST(JsonText, RefusesWhatIsNotOneJsonText) {
  for (const std::string_view text : {"", " ", "{} x", "[1,]", "1e999", "-1.8e308", "1.", "NaN", "\"\xff\"", "\"\\",
                                      R"("\uZZZZ")", R"("\ud80")", R"("\ud800)"}) {
    EXPECT_EQ(rewritten(text), "refused") << text;
  }
  // The lone surrogate alone would pass json_value_from_slice, but with a second fault behind it
  // both functions must give the same error.
  const std::string_view two_faults = R"(["\ud800", oops])";
  EXPECT_EQ(json_value_from_slice(two_faults).error(), parse(two_faults).error());
  EXPECT_FALSE(parse(R"("\udc00")"));
}

TEST(JsonText, ARepeatedMemberIsRefusedWhereTheCallerAsks) {
  const ParseOptions once_each{.repeated_members = RepeatedMembers::Refuse};
  const auto refusal = [&](const std::string& text) {
    const auto value = parse(text, once_each);
    return value ? "accepted" : value.error();
  };
  // Escapes and a name too long for the parser's buffer arrive in parts, and still count as the same name.
  const std::string long_name = std::string(5000, 'n') + "\\u00e9";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"kid": "a", "alg": "b", "kid": "c"})", "duplicate field `kid`"},
      {R"({"kid": "a", "k\u0069d": "c"})", "duplicate field `kid`"},
      {R"({"outer": {"n": 1, "e": 2, "n": 3}})", "duplicate field `n`"},
      {fmt::format(R"({{"{0}": 1, "{0}": 2}})", long_name), "duplicate field `" + std::string(100, 'n') + "`"},
      {R"([{"kid": 1}, {"kid": 2}])", "accepted"},
      {R"({"kid": {"kid": 1}, "alg": {"kid": 2}})", "accepted"},
      {R"({"kid": 1} x)", "extra data at byte 11"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(refusal(text), expected) << text;
  // Without the option the last member wins and nothing is reported.
  EXPECT_EQ(to_string(parse(R"({"kid": "a", "kid": "c"})").value()), R"({"kid":"c"})");
}

TEST(JsonText, DepthIsBounded) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // With no limit given, 127 levels pass and 128 do not. A limit passed in is itself still
  // allowed, as 512 shows.
  EXPECT_TRUE(parse(nested(127)));
  EXPECT_FALSE(parse(nested(128)));
  EXPECT_TRUE(json_value_from_slice(nested(512), 512));
  EXPECT_FALSE(json_value_from_slice(nested(100'000), 512));
}

TEST(JsonText, TellsWhichWatchedNamesItMetAnywhere) {
  // The place of a name here is its bit in names_met: $marker is 1, __proto__ is 2 and k is 4, so
  // meeting the last two gives 0b110.
  constexpr std::array<std::string_view, 3> kNames = {"$marker", "__proto__", "k"};
  const auto met = [&](std::string_view text) {
    return parse_noting_names(text, {.watched_names = kNames}).value().names_met;
  };
  EXPECT_EQ(met(R"({"a": ["$marker", "__proto__", {"kk": "k"}]})"), 0u);  // values are not names
  EXPECT_EQ(met(R"([[{"x": {"$marker": 1}}]])"), 0b001u);
  EXPECT_EQ(met(R"({"\u005f\u005fproto__": 1, "k": 2})"), 0b110u);
  // A name with escapes may arrive in parts; a longer name that begins like a watched one is not it.
  EXPECT_EQ(met("{\"" + std::string(5000, 'k') + "\\n\": 1, \"$mark\\u0065r\": 2}"), 0b001u);
  EXPECT_EQ(met(R"({"$markers": 1, "k\u0000": 2})"), 0u);
  EXPECT_FALSE(parse_noting_names(R"({"k": })", {.watched_names = kNames}));
}

TEST(JsonText, BuildsOnlyToTheDepthAskedButChecksEverything) {
  constexpr std::string_view kText = R"({"a": [1, [2, 3]], "b": {"c": {"d": 1}}, "e": "x"})";
  // Past the depth asked for, an object is left empty and an array is replaced by the number of
  // its elements: at depth 1 the whole [1, [2, 3]] becomes 2, at depth 2 the inner [2, 3] does.
  const std::pair<std::size_t, std::string_view> cases[] = {
      {1, R"({"a":2,"b":{},"e":"x"})"},
      {2, R"({"a":[1,2],"b":{"c":{}},"e":"x"})"},
      {3, R"({"a":[1,[2,3]],"b":{"c":{"d":1}},"e":"x"})"},
  };
  for (const auto& [depth, expected] : cases) {
    EXPECT_EQ(to_string(parse(kText, {.max_built_depth = depth}).value()), expected) << depth;
    // Cutting a fully built value has to give the same as never building the deeper parts.
    Value whole = parse(kText).value();
    cut_at_depth(whole, depth);
    EXPECT_EQ(to_string(whole), expected) << depth;
  }
  EXPECT_EQ(to_string(parse("[[1], 2]", {.max_built_depth = 1}).value()), "[1,2]");
  // Each fault lies below the built depth, so it is found only if the skipped part is still
  // checked.
  for (const std::string_view damaged : {R"({"a": [1e999]})", R"({"a": [tru]})", R"({"a": {"b": "\udc00"}})"}) {
    EXPECT_FALSE(parse(damaged, {.max_built_depth = 1})) << damaged;
  }
  constexpr std::array<std::string_view, 1> kNames = {"k"};
  EXPECT_EQ(parse_noting_names(R"({"a": [{"k": 1}]})", {.watched_names = kNames, .max_built_depth = 1})->names_met, 1u);
}

struct Point {
  int x;
};
// No line here calls this by name: the writer reaches it for the elements of the vector<Point>
// below.
void write_json(Writer& writer, const Point& point) {
  writer.begin_object().member("x", point.x).end_object();
}

TEST(JsonWriter, StreamedMembersKeepTheirOrderOnEverySink) {
  const std::string long_text(20'000, 'a');
  // Runs once for the text and once for the size, so it has to write the same each time. An empty
  // optional_member vanishes with its name, but an empty optional inside the map is written as
  // null, and so is NaN. The raw text keeps its spaces and its 1E0.
  const auto record = [&](Writer& writer) {
    writer.begin_object()
        .member("z", std::vector<Point>{{1}, {-2}})
        .optional_member("left out", std::optional<int>())
        .member("map", std::map<std::string, std::optional<std::string>>{{"k", std::nullopt}, {"j", "v"}})
        .member("nan", NAN)
        .member("text", long_text + "\n")
        .key("raw")
        .raw("[ 1E0 ]")
        .end_object();
  };
  const std::string expected =
      R"({"z":[{"x":1},{"x":-2}],"map":{"j":"v","k":null},"nan":null,"text":")" + long_text + R"(\n","raw":[ 1E0 ]})";
  EXPECT_EQ(to_string(record), expected);
  EXPECT_EQ(serialized_size(record), expected.size());

  const Value dynamic = parse(R"({"b":{"z":"\u0001","a":[{"y":1,"x":2.5}]},"a":null})").value();
  EXPECT_EQ(to_string(dynamic), R"({"a":null,"b":{"a":[{"x":2.5,"y":1}],"z":"\u0001"}})");
  EXPECT_EQ(serialized_size(dynamic), to_string(dynamic).size());
}

TEST(JsonWriter, WritesObjectsOfAnySizeInKeyOrder) {
  // The zero in k01 to k09 makes byte order agree with number order; a plain k2 would sort after
  // k10.
  const auto key = [](std::size_t number) { return (number < 10 ? "k0" : "k") + std::to_string(number); };
  for (const std::size_t size : {2, 16, 17, 40}) {
    Object object;
    std::string expected;
    // Filled from the highest number down, so that ascending output cannot come from the order of
    // insertion.
    for (std::size_t number = size; number > 0; --number) object[key(number)] = number;
    for (std::size_t number = 1; number <= size; ++number)
      expected += '"' + key(number) + "\":" + std::to_string(number) + ',';
    // The last comma becomes the closing brace, which relies on size being at least 1.
    expected.back() = '}';
    EXPECT_EQ(to_string(object), '{' + expected) << size;
  }
}

TEST(JsonWriter, CountsDynamicValuesAsItWritesThem) {
  for (const std::string_view text : {
           R"({"b": [1, -2, 18446744073709551615, -9223372036854775808, 0.5, -0.0, 1e16, 1.5e-7, 123456.789]})",
           R"({"z": {"y": [], "x": {}}, "a": [true, false, null, [[]]], "": ""})",
           R"(["plain", "\"\\\/\b\f\n\r\t\u0001\u001f\u007f", "café 😀"])",
           "[]",
           "{}",
           "1e-300",
           "-1.7976931348623157e308",
           "12",
           R"("")",
       }) {
    const Value value = parse(text).value();
    EXPECT_EQ(serialized_size(value), to_string(value).size()) << text;
    // Inside a streamed record, as the decision request writes them.
    const auto record = [&](Writer& writer) { writer.begin_array().value(1).value(value).value(value).end_array(); };
    EXPECT_EQ(serialized_size(record), to_string(record).size()) << text;
  }

  CountingSink counter;
  // The quoted text adds 13 bytes to a count one short of the maximum. The counter has to stay at
  // the maximum, where plain addition would wrap round to 11.
  counter.add(UINT64_MAX - 1);
  Writer(counter).value(Value("long enough"));
  EXPECT_EQ(counter.count(), UINT64_MAX);
}

// Bytes that fill the writer's buffer many times over, and those that end just short of a piece, or just past one.
TEST(JsonWriter, WritesBase64AsTheWholeEncodingWouldAndSizesTheTextOnce) {
  const std::string bytes = base::random_bytes(40'000);
  // Base64 turns three bytes into four characters, so encoded pieces join up only if each but the
  // last holds a multiple of three. 6144 is 3 times 2048, while 6143, 6145 and 6146 leave two, one
  // and two bytes over for the tail.
  for (const std::size_t size : {0, 1, 2, 3, 6143, 6144, 6145, 6146, 12'289, 40'000}) {
    for (const base::Base64 variant : {base::Base64::Standard, base::Base64::Url}) {
      const std::string_view some(bytes.data(), size);
      const auto record = [&](Writer& writer) {
        writer.begin_object().key("a").base64(some, variant).member("b", 1).end_object();
      };
      const std::string expected = R"({"a":")" + base::base64_encode(some, variant) + R"(","b":1})";
      EXPECT_EQ(to_string(record), expected) << size;
      EXPECT_EQ(serialized_size(record), expected.size()) << size;
      const std::string sized = to_sized_string(record);
      EXPECT_EQ(sized, expected) << size;
      // A short text may sit in the string's inline buffer, whose capacity does not follow the
      // size. For the longer ones an exact capacity shows that no room was left over from growing.
      if (size > 3) EXPECT_EQ(sized.capacity(), sized.size()) << size;
    }
  }
}

TEST(JsonView, WrongTurnsGiveNothing) {
  const Value value = parse(R"({"a": {"b/c": [3, 3.0, -1, 18446744073709551615, "s", null]}})").value();
  const View list = View(value)["a"]["b/c"];
  EXPECT_EQ(list[0].uint64(), 3u);
  EXPECT_EQ(list[0].number(), 3.0);
  // 3.0 was written as a floating-point number and is not read as an integer, though the plain 3
  // above can be read as a double.
  EXPECT_EQ(list[1].int64(), std::nullopt);
  EXPECT_EQ(list[2].uint64(), std::nullopt);
  EXPECT_EQ(list[3].int64(), std::nullopt);
  // In a JSON pointer ~1 stands for a slash, so b~1c names the member b/c.
  EXPECT_EQ(View(value).pointer("/a/b~1c/4").owned_string(), "s");
  // A null is there but holds no value, which sets it apart from the missing element 6.
  EXPECT_TRUE(list[5].exists() && !list[5].has_value());
  EXPECT_FALSE(list[6].exists());
  // A missed step gives a View that can still be followed further, so a long path needs one check
  // at its end.
  EXPECT_FALSE(list["a"]["b"][0].pointer("/c").exists());
  EXPECT_TRUE(list[4].elements().empty() && list.members().empty());
}

}  // namespace
}  // namespace galvertine::json
