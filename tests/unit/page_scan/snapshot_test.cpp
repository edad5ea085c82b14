/*
 * Tests how a captured snapshot is decoded, rebuilt from its compact form and held to its budgets.
 * The compact form names nodes by their index in a key list; rebuilding it must give the plain
 * text byte for byte, at exactly the announced length. The tests compare recorded answers, damage
 * sound input one detail at a time, and watch the memory of a large text being given back. The
 * rest check the versions, sizes and graph statistics that a payload must satisfy.
 */
#include "page_scan/snapshot/snapshot.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "base/text.h"
#include "page_scan/snapshot/compact_snapshot.h"
#include "support/files.h"
#include "support/sample_snapshot.h"

namespace galvertine::page_scan {
namespace {

using testing::finalize_answer;
using testing::graph_stats_json;
using testing::sample_snapshot;

const std::string kInvalid = "unified capture returned an invalid snapshot";
// The reason is appended to this prefix, so a test can tell which budget was exceeded.
const std::string kOverBudget = "browser property graph exceeded its capture budget: ";

// Of a copy, which it may leave in part unreadable.
std::optional<std::string> materialized(std::string compact, std::size_t legacy_bytes) {
  return materialize_compact_snapshot(compact, legacy_bytes);
}

// Folds success and failure into one string, so a single comparison covers both.
std::string verdict(json::Value payload) {
  const auto decoded = decode_scan_payload(std::move(payload));
  return decoded ? "valid" : decoded.error().text();
}

TEST(Snapshot, ChromiumsCompactAnswerMaterializesToItsPlainOne) {
  const std::string recording = testing::read_fixture("page_scan/fixtures/finalize_answers.jsonl");
  // The first line holds the plain answer and the second the compact one.
  const auto answers = base::split(recording, "\n");
  const DecodedScanPayload plain = decode_scan_payload(json::parse(answers[0]).value()).value();
  const DecodedScanPayload compact = decode_scan_payload(json::parse(answers[1]).value()).value();

  // Makes sure that the recording holds half a surrogate pair, which has to come through as the
  // escape it was written as.
  EXPECT_THAT(*plain.snapshot.text, ::testing::HasSubstr(R"(x\ud83d")"));
  EXPECT_EQ(*compact.snapshot.text, *plain.snapshot.text);
  // The compact size is reported only for an answer that came in compact form.
  EXPECT_EQ(plain.compact_bytes, std::nullopt);
  EXPECT_LT(compact.compact_bytes.value(), plain.snapshot.text->size());
}

TEST(Snapshot, AMalformedCompactTextIsRefused) {
  const std::string tail = R"("collidingSelectors":{},"viewport":{},"docListeners":{},"docOnclickFn":false,)"
                           R"("winListeners":{},"winPwMarker":false,"propertyGraph":{},"graphStats":{}})";
  // Index 0 stands for "r" and 1 for "b", in keys, children, controls and selectors alike. The
  // second node has no key of its own and takes its name from its place. The spaces in "[ 1 ]"
  // must survive, as values are copied as written.
  const std::string compact = R"({"snapshotVersion":3,"nodeIdentityEncodingVersion":1,"nodeKeys":["r","b"],)"
                              R"("nodes":[{"key":0,"childKeys":[1],"parentKey":null},{"qsControl":0,"x":[ 1 ]}],)"
                              R"("selToKey":{"s":1,"t":0},"pathToKey":{},)" +
                              tail;
  const std::string plain = R"({"snapshotVersion":3,"nodes":{"r":{"key":"r","childKeys":["b"],"parentKey":null},)"
                            R"("b":{"qsControl":"r","x":[ 1 ]}},"selToKey":{"s":"b","t":"r"},"pathToKey":{},)" +
                            tail;
  EXPECT_EQ(materialized(compact, plain.size()), plain);

  // Each pair swaps a sound piece for a faulty one: keys that are repeated, empty or too many for
  // the nodes, a key that disagrees with its node's place, an index past the list or written as
  // 0.0, a member given twice, and one that is misnamed or additional.
  const std::pair<std::string_view, std::string_view> faults[] = {
      {R"(Version":1)", R"(Version":2)"},
      {R"(["r","b"])", R"(["r","r"])"},
      {R"(["r","b"])", R"(["r",""])"},
      {R"(["r","b"])", R"(["r","b","c"])"},
      {R"("key":0)", R"("key":1)"},
      {R"("key":0)", R"("key":null)"},
      {R"(Keys":[1])", R"(Keys":[2])"},
      {R"(Keys":[1])", R"(Keys":null)"},
      {R"("qsControl":0)", R"("qsControl":0.0)"},
      {R"("x":[ 1 ])", R"("x":1,"x":2)"},
      {R"("t":0)", R"("s":0)"},
      {R"("viewport")", R"("viewpoint")"},
      {R"("viewport")", R"("more":1,"viewport")"},
  };
  for (const auto& [sound, faulty] : faults) {
    // At every length near the true one, so that the length check cannot be what refuses it.
    for (std::size_t length = plain.size() - 20; length < plain.size() + 20; ++length) {
      ASSERT_EQ(materialized(base::replace_all(compact, sound, faulty), length), std::nullopt) << faulty;
    }
  }
  // The announced length must match exactly; one byte either way is refused.
  EXPECT_EQ(materialized(compact, plain.size() - 1), std::nullopt);
  EXPECT_EQ(materialized(compact, plain.size() + 1), std::nullopt);
}

// The compact text of a large page runs to tens of megabytes, and so does the snapshot made of it: the records' text is
// given back as it is written out, so that the two are not held whole at once.
TEST(Snapshot, TheCompactRecordsAreLetGoOfAsTheSnapshotIsWritten) {
  // At some 60 bytes a record, the records come to over two megabytes, far more than a few memory
  // pages.
  constexpr std::size_t kNodes = 40'000;
  const std::string filler(40, 'a');
  std::string keys;
  std::string records;
  std::string plain_nodes;
  for (std::size_t index = 0; index < kNodes; ++index) {
    const std::string_view comma = index == 0 ? "" : ",";
    keys += fmt::format(R"({}"n{}")", comma, index);
    records += fmt::format(R"({}{{"key":{},"x":"{}"}})", comma, index, filler);
    plain_nodes += fmt::format(R"({}"n{}":{{"key":"n{}","x":"{}"}})", comma, index, index, filler);
  }
  // The two forms share this tail but for one selector, which is a name in the plain text and an
  // index in the compact one.
  const std::string tail = R"("selToKey":{"s":"n1"},"pathToKey":{},"collidingSelectors":{},"viewport":{},)"
                           R"("docListeners":{},"docOnclickFn":false,"winListeners":{},"winPwMarker":false,)"
                           R"("propertyGraph":{},"graphStats":{}})";
  std::string compact = fmt::format(R"({{"snapshotVersion":3,"nodeIdentityEncodingVersion":1,"nodeKeys":[{}],)"
                                    R"("nodes":[{}],)",
                                    keys, records) +
                        base::replace_all(tail, R"("s":"n1")", R"("s":1)");
  const std::string plain = fmt::format(R"({{"snapshotVersion":3,"nodes":{{{}}},)", plain_nodes) + tail;

  // Found beforehand, because the record's text may be gone once the snapshot is written.
  const std::size_t middle = compact.find(fmt::format(R"({{"key":{},)", kNodes / 2));
  ASSERT_NE(middle, std::string::npos);

  // Called directly and not through materialized(), whose copy would hide what happens to the
  // text.
  EXPECT_EQ(materialize_compact_snapshot(compact, plain.size()), plain);
#if defined(__linux__)
  // Pages given back to the system read as zeros once touched again.
  EXPECT_EQ(compact[middle], '\0');
  // What follows the records is still readable.
  EXPECT_THAT(compact, ::testing::EndsWith(R"("graphStats":{}})"));
#endif
}

TEST(Snapshot, OnlyAKeyedSnapshotOfVersionThreeIsVouchedFor) {
  // A null key list and an unknown member do no harm, whereas an empty list is refused below, as
  // is a version written as 3.0.
  EXPECT_EQ(verdict(finalize_answer(sample_snapshot({}, R"({"nodeKeys":null,"unknown":1})"))), "valid");
  for (const char* fault : {R"({"snapshotVersion":2})", R"({"snapshotVersion":3.0})", R"({"nodeKeys":[]})",
                            R"({"viewport":null})", R"({"pathToKey":{"p":1}})", R"({"graphStats":{}})"}) {
    EXPECT_EQ(verdict(finalize_answer(sample_snapshot({}, fault))), kInvalid) << fault;
  }
  const std::string text = json::to_string(sample_snapshot());
  // Neither text after the closing brace nor a second "nodes" member is accepted.
  EXPECT_FALSE(check_snapshot_text(base::share_text(text + "{}")));
  EXPECT_FALSE(check_snapshot_text(base::share_text(R"({"nodes":{},)" + text.substr(1))));
}

TEST(Snapshot, ThePayloadIsHeldToItsCapsAndItsOwnStatistics) {
  const auto with = [](std::string_view key, json::Value value) {
    json::Object payload = finalize_answer(sample_snapshot());
    payload[key] = std::move(value);
    return verdict(std::move(payload));
  };
  // Blanks alone are no JSON, so the budget error shows that the size is checked before the text
  // is parsed.
  EXPECT_EQ(with("json", json::Value(std::string(kEncodedCapBytes + 1, ' '))), kOverBudget + "serialized-byte-budget");
  EXPECT_EQ(with("legacyBytes", kDecodedCapBytes + 1), kOverBudget + "decoded-serialized-byte-budget");
  EXPECT_EQ(with("legacyBytes", nullptr), kInvalid);
  EXPECT_EQ(with("extra", 1), kInvalid);
  // These statistics are sound in themselves but disagree with those in the snapshot.
  EXPECT_EQ(with("graphStats", graph_stats_json({.roots = 1})), kInvalid);
}

TEST(Snapshot, AGraphIsWholeAndWithinItsBudgetsOrDropped) {
  // The object count sits exactly on its limit; one more is refused below. A root may stop on its
  // budget, but there cannot be more stops than roots.
  EXPECT_TRUE(check_graph_stats({.objects = 131'072, .roots = 1, .root_budget_stops = 1}));
  EXPECT_TRUE(check_graph_stats({.truncated = true, .reason = "key-count-budget"}));
  // Truncation and its reason must come together, and the reason must be a known one. A truncated
  // graph has to be empty, so the last entry fails for its 5 objects.
  const GraphStats refused[] = {
      {.objects = 131'073},
      {.root_budget_stops = 1},
      {.max_objects_visited_in_root = 2049},
      {.limits = {.max_depth = 11}},
      {.reason = "key-count-budget"},
      {.truncated = true},
      {.truncated = true, .reason = "invalid-object-reference"},
      {.objects = 5, .truncated = true, .reason = "key-count-budget"},
  };
  for (const GraphStats& stats : refused) EXPECT_FALSE(check_graph_stats(stats)) << json::to_string(stats);
}

}  // namespace
}  // namespace galvertine::page_scan
