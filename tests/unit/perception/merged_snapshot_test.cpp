/*
 * Merges the scans of frames into the snapshot of the page that holds them and checks the JSON
 * text that results. The fixture holds one merged snapshot, built afresh for each test; merge
 * feeds it a frame, and part parses the serialized text and prints one piece of it. A successful
 * merge changes that shared snapshot, so later expectations in a test depend on the merges before
 * them.
 */
#include "perception/merge/merged_snapshot.h"

#include <gmock/gmock.h>

#include "json/view.h"
#include "support/sample_snapshot.h"

namespace galvertine::perception {
namespace {

using page_scan::GraphStats;
using page_scan::Snapshot;

constexpr std::string_view kFramePath = "html[1]>html[1]>body[1]>iframe[1]";

// The statistics come from the argument and not from the members, so a tiny graph can claim
// 600,000 edges. The snapshot has already passed check_snapshot_text, so the refusals tested below
// come from the merge itself.
Snapshot snapshot_of(std::string_view members, const GraphStats& stats = {}) {
  json::Object snapshot = testing::sample_snapshot({}, members);
  snapshot["graphStats"] = testing::graph_stats_json(stats);
  return page_scan::check_snapshot_text(base::share_text(json::to_string(snapshot))).value();
}

class MergedSnapshotTest : public ::testing::Test {
 protected:
  std::string_view merge(const Snapshot& frame, std::string_view path = kFramePath,
                         const base::PlaneMap& content = {.origin = {5.5, 100}}) {
    const auto outcome = merged.merge_frame(frame, path, content);
    return outcome ? "merged" : outcome.error();
  }

  // With its keys in order.
  std::string part(std::string_view member, std::string_view key = {}) const {
    const json::Value snapshot = json::parse(*merged.text()).value();
    const json::View found = json::View(snapshot)[member];
    return json::to_string((key.empty() ? found : found[key]).copy());
  }

  // The expected numbers follow from this page. Its highest di is 2, so a frame's di moves up by
  // 3, and its one graph object moves the frame's object indexes up by 1.
  MergedSnapshot merged{
      snapshot_of(R"({
      "nodes": {"h": {"propertyRoot": 0}, "same-origin": {"di": 2}, "body[0]/iframe[1]": {}},
      "pathToKey": {"html[1]>html[1]>body[1]>iframe[1]": "h"},
      "selToKey": {"#go": "h"},
      "docListeners": {"click": 2, "scroll": 4},
      "propertyGraph": {"keys": ["a", "b"], "objects": [[0, []]]}})",
                  {.objects = 1, .edges = 600'000, .keys = 2, .roots = 1, .max_objects_visited_in_root = 9})};
};

// The page shows the frame turned a quarter: a box becomes the bounds of its mapped corners.
TEST_F(MergedSnapshotTest, TheBoxesOfATurnedFramesNodesAreTheBoundsOfTheirMappedCorners) {
  // The axes map (x, y) to (100 - y, x). The corner (10, 20) lands on (80, 10) and (14, 22) on
  // (78, 14), so width and height trade places.
  ASSERT_EQ(merge(snapshot_of(R"({
      "nodes": {"__root__": {"parentKey": null, "frameHostKey": null, "childKeys": ["a[0]"]},
                "a[0]": {"parentKey": "__root__", "rect": {"left": 10, "top": 20, "right": 14, "bottom": 22,
                                                           "width": 4, "height": 2, "x": 10, "y": 20}}},
      "pathToKey": {"html[1]>html[1]>a[1]": "a[0]"}})"),
                  kFramePath, {.origin = {100, 0}, .x_axis = {0, 1}, .y_axis = {-1, 0}}),
            "merged");

  EXPECT_EQ(part("nodes", "h/F>html/a[0]"),
            R"({"di":3,"parentKey":"h/F>html","rect":{"bottom":14.0,"height":4.0,"left":78.0,"right":80.0,"top":10.0,)"
            R"("width":2.0,"x":78.0,"y":10.0}})");
}

TEST_F(MergedSnapshotTest, AFramesNodesMoveUnderItsOwner) {
  ASSERT_EQ(merge(snapshot_of(R"({
      "nodes": {"__root__": {"parentKey": null, "frameHostKey": null, "childKeys": ["a[0]"]},
                "a[0]": {"parentKey": "__root__", "di": 1, "rect": {"x": 10, "top": 20, "width": 3}}},
      "pathToKey": {"html[1]>html[1]>a[1]": "a[0]"},
      "selToKey": {"#go": "a[0]", "a": "a[0]"},
      "collidingSelectors": {"p": true},
      "docListeners": {"click": 5, "scroll": 1, "input": 1},
      "winPwMarker": true})")),
            "merged");

  // A missing di counts as 0, so the root gets 3, while a[0] goes from 1 to 4.
  EXPECT_EQ(part("nodes", "h/F>html"), R"({"childKeys":["h/F>html/a[0]"],"di":3,"frameHostKey":"h","parentKey":null})");
  // The origin (5.5, 100) is added to x and top. The width stays the integer 3, and sides that the
  // frame left out are not filled in.
  EXPECT_EQ(part("nodes", "h/F>html/a[0]"),
            R"({"di":4,"parentKey":"h/F>html","rect":{"top":120.0,"width":3,"x":15.5}})");
  // The frame's path loses its leading html[1]> before it is appended to the owner's path.
  EXPECT_EQ(part("pathToKey", "html[1]>html[1]>body[1]>iframe[1]>>F>>html[1]>a[1]"), R"("h/F>html/a[0]")");
  // Both documents have #go: the page's node keeps it, and the selector is marked as colliding.
  EXPECT_EQ(part("selToKey"), R"({"#go":"h","a":"h/F>html/a[0]"})");
  EXPECT_EQ(part("collidingSelectors"), R"({"#go":true,"p":true})");
  // The larger count wins, they are not summed: click is max(2, 5) = 5.
  EXPECT_EQ(part("docListeners"), R"({"click":5,"input":1,"scroll":4})");
  EXPECT_EQ(part("winListeners") + part("winPwMarker") + part("docOnclickFn"), "{}truefalse");
  EXPECT_EQ(merged.size_in_bytes(), merged.text()->size());

  // An owner that is no element of the capture is found by its key. Its document gets the next number.
  ASSERT_EQ(merge(snapshot_of("{}"), "html[1]>html[1]>body[1]>iframe[2]"), "merged");
  // Path steps count from 1 and key steps from 0, so body[1]>iframe[2] leads to body[0]/iframe[1].
  EXPECT_EQ(part("nodes", "body[0]/iframe[1]/F>html"), R"({"di":5,"frameHostKey":"body[0]/iframe[1]"})");
}

TEST_F(MergedSnapshotTest, AFramesGraphIsRenumberedToFollowThePages) {
  ASSERT_EQ(
      merge(snapshot_of(R"({
      "nodes": {"__root__": {"windowPropertyRoot": 1}},
      "propertyGraph": {"keys": ["b", "c", "b"], "objects": [[0, []], [1, [[1, 8, null, 0, 7], [2, 7, 0, 0]], "x"]]}})",
                        {.objects = 2, .edges = 400'000, .keys = 3, .roots = 2, .max_objects_visited_in_root = 12})),
      "merged");

  // Keys are matched by text: b is already at 1, c is appended at 2, and the repeated b maps to 1
  // again. So [1, 8, null, 0, 7] becomes [2, 8, null, 1, 7], while the entry with 7 in second
  // place holds no object index and keeps its zeros.
  EXPECT_EQ(part("propertyGraph"),
            R"({"keys":["a","b","c"],"objects":[[0,[]],[0,[]],[1,[[2,8,null,1,7],[1,7,0,0]],"x"]]})");
  EXPECT_EQ(part("nodes", "h/F>html"), R"({"di":3,"frameHostKey":"h","windowPropertyRoot":2})");
  EXPECT_THAT(part("graphStats"), ::testing::HasSubstr(R"("reason":null)"));
  // Objects, edges and roots add up, keys counts the joined list (3, not 5), and the maximum is
  // the larger of 9 and 12.
  EXPECT_EQ(page_scan::check_snapshot_text(merged.text()).value().graph_stats,
            (GraphStats{.objects = 3, .edges = 1'000'000, .keys = 3, .roots = 3, .max_objects_visited_in_root = 12}));
}

TEST_F(MergedSnapshotTest, GraphsThatDoNotFitTogetherAreDroppedWithTheirRoots) {
  // One edge more than in the test above, 1,000,001 in sum, costs the page its own graph too, yet
  // the merge succeeds.
  ASSERT_EQ(merge(snapshot_of(R"({"nodes": {"__root__": {"propertyRoot": 0}}})", {.edges = 400'001})), "merged");

  EXPECT_THAT(*merged.text(), ::testing::Not(::testing::HasSubstr("propertyRoot")));
  EXPECT_EQ(part("propertyGraph"), R"({"keys":[],"objects":[]})");
  EXPECT_EQ(page_scan::check_snapshot_text(merged.text()).value().graph_stats,
            (GraphStats{.truncated = true, .reason = "serialized-byte-budget"}));
}

TEST_F(MergedSnapshotTest, ARefusalChangesNothing) {
  const auto graph_of = [](std::string_view object) {
    return R"({"propertyGraph": {"keys": ["k"], "objects": [)" + std::string(object) + "]}}";
  };
  // References must resolve inside the frame: h is a node of the page, not of these frames. The
  // paths html[1]>b[1] and b[1] collide because both shorten to b[1]. In the graph cases the one
  // key and the one object have index 0, so 1 is out of range.
  const std::pair<std::string, std::string_view> cases[] = {
      {R"({"nodes": {"a": 1}})", "child node record is invalid"},
      {R"({"nodes": {"a": {"parentKey": 1}}})", "node reference is invalid"},
      {R"({"nodes": {"a": {"qsControl": "h"}}})", "node reference is unresolved"},
      {R"({"nodes": {"__root__": {"frameHostKey": "h"}}})", "node reference is unresolved"},
      {R"({"nodes": {"__root__": {"frameHostKey": 1}}})", "node reference is invalid"},
      {R"({"nodes": {"a": {"childKeys": [1]}}})", "node reference array is invalid"},
      {R"({"nodes": {"a": {"shadowChildKeys": ["b"]}}})", "node reference array is unresolved"},
      {R"({"pathToKey": {"p": "a"}})", "child path references an unknown node"},
      {R"({"pathToKey": {"html[1]>b[1]": "__root__", "b[1]": "__root__"}})",
       "qualified child path collides with main snapshot"},
      {R"({"selToKey": {"s": "a"}})", "child selector references an unknown node"},
      {R"({"propertyGraph": {"keys": [7], "objects": []}})", "child graph key is invalid"},
      {graph_of("[0]"), "child graph entries are invalid"},
      {graph_of("[0, [[]]]"), "child graph key reference is invalid"},
      {graph_of("[0, [[1]]]"), "child graph key reference is unresolved"},
      {graph_of("[0, [[0, 9, null]]]"), "child graph object reference is invalid"},
      {graph_of("[0, [[0, 8, null, 1]]]"), "child graph object reference is unresolved"},
  };
  const std::string before(*merged.text());
  for (const auto& [members, refusal] : cases) EXPECT_EQ(merge(snapshot_of(members)), refusal);
  // So many edges would drop the page's graph as well. The bad selector must be found before that,
  // or the text compared below would differ.
  EXPECT_EQ(merge(snapshot_of(R"({"selToKey": {"s": 1}})", {.edges = 400'001})), "child selector key is invalid");
  EXPECT_EQ(merge(snapshot_of("{}"), "html[1]>html[1]>div[1]"), "frame host is absent from main snapshot");
  EXPECT_EQ(*merged.text(), before);

  ASSERT_EQ(merge(snapshot_of("{}")), "merged");
  // The first merge took the keys under h/F>html, so the same owner cannot be merged twice.
  EXPECT_EQ(merge(snapshot_of("{}")), "qualified child node collides with main snapshot");
}

}  // namespace
}  // namespace galvertine::perception
