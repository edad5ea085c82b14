/*
 * Checks the base helpers through their public functions: errors passed on by TRY, Unicode text,
 * base64, number conversions, time, plane maps and identifiers. Each test stands alone and shares
 * no state, so order does not matter. Most expect exact values at the edges, where input is cut,
 * malformed or out of range; the perspective maps, whose division rounds, are compared within 1e-9
 * instead.
 */
#include <cmath>
#include <limits>
#include <memory>

#include <gmock/gmock.h>

#include "base/encoding.h"
#include "base/ids.h"
#include "base/numbers.h"
#include "base/plane_map.h"
#include "base/random.h"
#include "base/result.h"
#include "base/text.h"
#include "base/time.h"

namespace galvertine::base {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// The value is a unique_ptr, which cannot be copied, so code that unwraps it compiles only if TRY
// moves it out.
Result<std::unique_ptr<int>, const char*> positive(int number) {
  if (number <= 0) return fail("not positive");
  return std::make_unique<int>(number);
}

// The left number passes through two nested TRYs, the right through one. With (2, 0) the left
// yields 2 twice, then the right fails with a const char*, which has to become this function's
// std::string error.
Result<int, std::string> sum_of_positives(int left, int right) {
  return *TRY(positive(*TRY(positive(left)))) + *TRY(positive(right));
}

TEST(Result, TryMovesTheValueOutOrWidensTheError) {
  EXPECT_EQ(sum_of_positives(2, 3), 5);
  EXPECT_EQ(sum_of_positives(2, 0).error(), "not positive");
}

TEST(Text, CutsNeverSplitAScalarValue) {
  // The bytes are a at 0, é at 1 to 2, the emoji at 3 to 6 and z at 7. In UTF-16 the emoji takes
  // two units, so a cut at 3 units would halve it and falls back to "aé".
  const std::string_view text = "aé😀z";
  EXPECT_EQ(scalar_count(text), 4);
  EXPECT_EQ(utf16_length(text), 5);
  EXPECT_EQ(cut_bytes(text, 6), "aé");
  EXPECT_EQ(cut_bytes(text, 7), "aé😀");
  EXPECT_EQ(cut_scalars(text, 3), "aé😀");
  EXPECT_EQ(cut_utf16(text, 3), "aé");
  EXPECT_EQ(cut_utf16(text, 4), "aé😀");
  EXPECT_EQ(cut_utf16(text, 5), text);
  // The ellipsis is not counted in the limit: three scalar values are kept and it is added as a
  // fourth.
  EXPECT_EQ(truncate_with_ellipsis(text, 3), "aé😀…");
  EXPECT_EQ(truncate_with_ellipsis(text, 4), text);
  // What the end of a piece cuts off of its last scalar value.
  for (std::size_t end = 0; end <= text.size(); ++end) {
    const std::size_t whole = cut_bytes(text, end).size();
    // With end at 6, the whole part is 3 bytes, so the 3 bytes begun of the emoji are counted.
    EXPECT_EQ(cut_scalar_bytes(text.substr(0, end)), end - whole) << end;
  }
  // Continuation bytes with no lead byte before them are malformed, not the start of a value that
  // was cut off.
  EXPECT_EQ(cut_scalar_bytes("a\x80\x80\x80"), 0);
}

TEST(Text, WhiteSpaceAndCaseAreUnicode) {
  // U+200B has no White_Space property, so it stays and shields nothing beyond itself, while
  // U+3000 and U+00A0 are trimmed.
  EXPECT_EQ(trim("\u3000\t é\u200B\u00A0\n"), "é\u200B");
  EXPECT_TRUE(is_blank("\u2028 "));
  EXPECT_EQ(collapse_whitespace(" a\u00A0\n b "), "a b");
  EXPECT_EQ(to_lower("ÉΔ Z"), "éδ z");
  // Sigma takes its final form only after a letter and with none following. A lone one stays σ,
  // the apostrophe does not end the word in ΑΣ'Α, and the combining accent is skipped when looking
  // back for a letter.
  EXPECT_EQ(to_lower("İ ΣΟΦΟΣ, Σ, ΑΣ'Α Α\u0301Σ."), "i\u0307 σοφος, σ, ασ'α α\u0301ς.");
  EXPECT_THAT(split(",a,,", ","), ElementsAre("", "a", "", ""));
  EXPECT_EQ(replace_all("xax", "x", "xx"), "xxaxx");
}

TEST(Text, MalformedBytesAreFoundAndRepaired) {
  // In order: a lead byte alone, an overlong NUL, a surrogate, a value above U+10FFFF, and a stray
  // continuation byte after a space.
  for (const std::string_view bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", " \x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad));
    EXPECT_TRUE(is_valid_utf8(repair_utf8(bad)));
    EXPECT_EQ(trim_end(bad), bad);
  }
}

TEST(Encoding, Base64RoundTripsAndRefusesOtherSpellings) {
  EXPECT_EQ(base64_encode("\xFB\xFF"), "+/8=");
  EXPECT_EQ(base64_encode("\xFB\xFF", Base64::Url), "-_8");
  for (std::size_t size = 0; size < 8; ++size) {
    const std::string bytes = random_bytes(size);
    for (const Base64 variant : {Base64::Standard, Base64::Url}) {
      EXPECT_EQ(base64_decode(base64_encode(bytes, variant), variant), bytes);
      EXPECT_EQ(base64_encoded_size(size, variant), base64_encode(bytes, variant).size());
    }
  }
  // "+/9=" fails because 9 stands for 111101, whose last two bits belong to no byte and must be
  // zero; 8 is 111100.
  for (const char* bad : {"+/8", "+/9=", "-_8=", "A===", "AA A", "AA=A"}) EXPECT_FALSE(base64_decode(bad)) << bad;
  for (const char* bad : {"-_8=", "A", "+/8"}) EXPECT_FALSE(base64_decode(bad, Base64::Url)) << bad;
}

TEST(Numbers, ConversionsSaturate) {
  EXPECT_EQ(saturating_cast<std::int64_t>(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_cast<std::uint32_t>(-1.5), 0);
  EXPECT_EQ(saturating_cast<int>(std::nan("")), 0);
  EXPECT_EQ(saturating_cast<std::uint8_t>(300), 255);
  EXPECT_EQ(saturating_sub(3U, 5U), 0);
  EXPECT_EQ(parse_integer<std::uint8_t>("+255"), 255);
  for (const char* bad : {"256", "", "+", "-1", " 1", "1.0"}) EXPECT_FALSE(parse_integer<std::uint8_t>(bad)) << bad;
  EXPECT_EQ(format_decimal(1e21), "1000000000000000000000");
  EXPECT_EQ(format_decimal(-0.1), "-0.1");
  // The smallest double prints as 5e-324 written out: a sign, "0.", 323 zeros and a 5, which makes
  // 1 + 2 + 324 = 327 characters.
  EXPECT_EQ(format_decimal(-std::numeric_limits<double>::denorm_min()).size(), 327);
}

TEST(Time, HugeDurationsSaturate) {
  EXPECT_EQ(from_now(from_millis(std::numeric_limits<std::uint64_t>::max())), Instant::max());
  EXPECT_EQ(from_seconds(1e300), Duration::max());
  EXPECT_EQ(from_seconds(-1), 0s);
  EXPECT_EQ(from_seconds(0.3), 300ms);
  EXPECT_EQ(format_rfc3339(WallTime(1'710'000'000'250ms), 3), "2024-03-09T16:00:00.250Z");
}

// A frame scaled by 2 and turned a quarter, its corner at (50, 60): (u, v) goes to (50 - 2v, 60 + 2u); and one in
// perspective, whose inverse takes a point back as well.
TEST(PlaneMap, InverseTakesPointsBackAndFailsWhereThePlaneIsFlattened) {
  const PlaneMap turned = {.origin = {50, 60}, .x_axis = {0, 2}, .y_axis = {-2, 0}};
  const std::optional<PlaneMap> back = turned.inverse();
  ASSERT_TRUE(back);
  EXPECT_EQ(turned.apply({10, 5}), (Point{40, 80}));
  EXPECT_EQ(back->apply({40, 80}), (Point{10, 5}));
  // after() applies its argument first, so this is the map followed by its inverse. Scaling by 2
  // loses no bits, which allows an exact comparison.
  EXPECT_EQ(back->after(turned), PlaneMap{});
  const PlaneMap shift = {.origin = {7, 8}};
  EXPECT_TRUE(shift.inverse()->is_translation());
  EXPECT_EQ(shift.inverse()->origin, (Point{-7, -8}));
  const PlaneMap deep{.origin = {5, 7}, .x_axis = {1.1, 0.05}, .y_axis = {0.02, 0.9}, .perspective = {0.001, -0.0004}};
  const Point returned = deep.inverse()->apply(deep.apply({30, 40}));
  EXPECT_NEAR(returned.x, 30, 1e-9);
  EXPECT_NEAR(returned.y, 40, 1e-9);
  // The axes are parallel, with determinant 1 * 2 - 1 * 2 = 0. The outer parentheses keep the
  // macro from splitting its argument at the commas in the braces.
  EXPECT_FALSE((PlaneMap{.x_axis = {1, 1}, .y_axis = {2, 2}}.inverse()));
  EXPECT_FALSE((PlaneMap{.x_axis = {0, 0}, .y_axis = {0, 1}}.inverse()));
}

TEST(Ids, HaveTheirForm) {
  EXPECT_THAT(random_uuid(), MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  EXPECT_THAT(new_operation_id(), MatchesRegex("op_[0-9]{13}_[0-9a-f]{8}"));
}

// A frame's content is shown in perspective through a turned owner, and then moved with the page: composing the maps,
// and moving the composed one, places every point where mapping it step by step does.
TEST(PlaneMap, MapsInPerspectiveComposeAndMoveAsTheirStepsDo) {
  const PlaneMap turned{.origin = {40, 20}, .x_axis = {0.8, 0.1}, .y_axis = {-0.1, 0.8}};
  const PlaneMap in_perspective{
      .origin = {5, 7}, .x_axis = {1.1, 0.05}, .y_axis = {0.02, 0.9}, .perspective = {0.001, -0.0004}};
  const PlaneMap composed = turned.after(in_perspective).shifted({-30, 12});
  for (const Point point : {Point{0, 0}, Point{300, 0}, Point{300, 260}, Point{-50, 410}}) {
    const Point stepped = turned.apply(in_perspective.apply(point)) + Point{-30, 12};
    EXPECT_NEAR(composed.apply(point).x, stepped.x, 1e-9);
    EXPECT_NEAR(composed.apply(point).y, stepped.y, 1e-9);
  }
  EXPECT_FALSE(composed.is_translation());
  EXPECT_TRUE(PlaneMap{}.shifted({3, 4}).is_translation());
  // A box in perspective goes to the bounds of a quadrilateral that is no parallelogram.
  const Bounds box = in_perspective.bounds_of({.origin = {0, 0}, .size = {300, 260}});
  EXPECT_EQ(box.origin, in_perspective.apply({0, 0}));
  // The right edge comes from the corner (300, 260) but the bottom from (0, 260), so mapping two
  // opposite corners would not give the bounds.
  EXPECT_NEAR(box.size.x, in_perspective.apply({300, 260}).x - 5, 1e-9);
  EXPECT_NEAR(box.size.y, in_perspective.apply({0, 260}).y - 7, 1e-9);
}

}  // namespace
}  // namespace galvertine::base
