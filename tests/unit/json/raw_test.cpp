/*
 * Splits JSON text into slices of its own source, without building values, and compares them with
 * the spelling that went in. Escapes, the lookup of a leading member and the depth limit are
 * checked on the way. A seeded run then damages one sample 20,000 times and demands the same
 * verdict from raw_members as from json_value_from_slice.
 */
#include "json/raw.h"

#include <random>

#include <gmock/gmock.h>

#include "json/parse.h"

namespace galvertine::json {
namespace {

using ::testing::ElementsAre;
using ::testing::FieldsAre;

TEST(RawJson, KeepsNamesAndValuesAsWritten) {
  const auto members = raw_members(R"( { "a\"b" : [1, {"c":"]"}] , "n":-0.50e+1,"s":"\ud83d","n":null } )");
  ASSERT_TRUE(members);
  EXPECT_THAT(*members, ElementsAre(FieldsAre(R"(a\"b)", R"([1, {"c":"]"}])"), FieldsAre("n", "-0.50e+1"),
                                    FieldsAre("s", R"("\ud83d")"), FieldsAre("n", "null")));
  EXPECT_FALSE(has_unique_names(*members));
  // The bracket inside the string "]" must not end the array early.
  EXPECT_THAT(raw_elements(members->front().value).value(), ElementsAre("1", R"({"c":"]"})"));
  EXPECT_EQ(unescape(R"(a\"b\ud83d)"), "a\"b\uFFFD");
  EXPECT_EQ(escape("a\"b\n"), R"(a\"b\n)");
}

TEST(RawJson, FindsAMemberAtTheHeadOfAText) {
  EXPECT_EQ(find_leading_raw(R"( { "jsonrpc" : "2.0", "id":"b:1" ,"result":{"id":2}} )", "id"), R"("b:1")");
  // The text stops right after "result":, yet the id before it is found.
  EXPECT_EQ(find_leading_raw(R"({"n":-1.5,"id":7,"result":)", "id"), "7");
  // An object or array ahead of the id, a malformed value, a top-level array or a name in another
  // letter case gives an empty result.
  for (const std::string_view text : {R"({"result":{},"id":"b:1"})", R"({"list":[],"id":"b:1"})", R"({"a":tru,"id":1})",
                                      R"(["id"])", R"({"ID":1})"}) {
    EXPECT_EQ(find_leading_raw(text, "id"), "") << text;
  }
}

TEST(RawJson, RefusesWhatIsTooDeep) {
  EXPECT_TRUE(raw_elements(std::string(kDefaultMaxDepth, '[') + std::string(kDefaultMaxDepth, ']')));
  EXPECT_FALSE(raw_elements(std::string(1'000'000, '[') + std::string(1'000'000, ']')));
}

// What passes the scanner is sent on unread, so it must be exactly as strict as the parser.
TEST(RawJson, AgreesWithTheParserOnDamagedTexts) {
  const std::string sample = R"({"a":[0,-1.5e3,true,false,null,{}],"a long plain name":"x\n\u00e9\\", "c":[ ]})";
  const std::string alphabet = std::string(R"({}[]:,"\ -+.01eu)") + '\n' + '\0';
  std::mt19937 random(7);
  int accepted = 0;
  for (int round = 0; round < 20'000; ++round) {
    std::string text = sample;
    const std::size_t at = random() % text.size();
    text.replace(at, random() % 3, random() % 2, alphabet[random() % alphabet.size()]);
    // The replace leaves the first `at` characters alone, so this resize can only shorten.
    if (random() % 8 == 0) text.resize(at);
    const bool is_valid = json_value_from_slice(text).has_value();
    ASSERT_EQ(raw_members(text).has_value(), is_valid) << text;
    accepted += is_valid;
  }
  // Agreement would mean little if both sides refused nearly everything.
  EXPECT_GT(accepted, 1000);
}

}  // namespace
}  // namespace galvertine::json
