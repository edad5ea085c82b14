/*
 * Scans a page whose main frame holds outer, which in turn holds inner, with every SDK answer
 * scripted by the fixture. The tests follow a scan from the frame listing through parents, owner
 * elements and boxes to the report, then make one step fail, stall or run out of time. They check
 * which frames remain, whether coverage is still called complete, and that locks and references
 * are given up in order. A last test turns frame paths into host keys.
 */
#include "page_scan/frames/frame_scan.h"

#include <utility>

#include "page_scan/frames/frame_paths.h"
#include "support/fake_page.h"

namespace galvertine::page_scan {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FakeDocument;
using ::testing::IsEmpty;
using testing::sample_reference;
using testing::SdkAnswer;
using testing::SdkRequest;

constexpr std::string_view kOwnerPath = "html[1]>html[1]>body[1]>iframe[1]";

// A cross-origin frame within another, which the page lists first.
class FrameScanTest : public testing::FakePageTest {
 protected:
  FrameScanTest() {
    // Inner is listed before outer, so a scan that kept to the listing would fail the order test.
    const std::vector frames{sample_reference("main"), sample_reference("inner"), sample_reference("outer")};
    sdk.on("frames", json::array_of(frames, protocol::encode_bridge_reference));
    sdk.on("parentFrame",
           [](const SdkRequest& request) { return sample_reference(request.target == "inner" ? "outer" : "main"); });
    // One owner and one box serve both frames, which is why their path segments and offsets come
    // out alike.
    sdk.on("frameElement", sample_reference("owner"));
    sdk.on("boundingBox", json::Object{{"x", 10}, {"y", 20.5}});
    sdk.on("evaluate", [this](const SdkRequest& request) -> std::optional<SdkAnswer> {
      // The handler speaks for the owner element alone; an empty result means that it has no
      // answer for this target.
      if (request.target != "owner") return std::nullopt;
      json::Object located{{"path", kOwnerPath}};
      // The exchange clears the flag as it is read, so one owner goes without a map and the next
      // scan is whole again.
      if (!std::exchange(withholds_next_map, false)) located["contentMap"] = content_map_record(base::PlaneMap{});
      return located;
    });
  }

  // A frame in trouble must still leave a report: value() takes it that the scan as a whole
  // succeeds.
  FrameScanReport scan() { return run(scan_page_frames(page, options)).value(); }

  FakeDocument outer{sdk, "outer"};
  FakeDocument inner{sdk, "inner"};
  // Whether the next owner asked gives no map of its frame.
  bool withholds_next_map = false;
};

TEST_F(FrameScanTest, ScansAFrameAfterTheFrameThatHoldsIt) {
  const FrameScanReport report = scan();

  ASSERT_EQ(report.frames.size(), 2);
  EXPECT_EQ(report.frames[0].frame_path, kOwnerPath);
  // Behind the frame mark the owner's path is joined without its leading "html[1]>".
  EXPECT_EQ(report.frames[1].frame_path, "html[1]>html[1]>body[1]>iframe[1]>>F>>html[1]>body[1]>iframe[1]");
  // The owner's box is taken as it stands. Were it added to the outer frame's offset, this would
  // be {20, 41}.
  EXPECT_EQ(report.frames[1].offset, (base::Point{10, 20.5}));
  EXPECT_TRUE(report.coverage_complete);
  EXPECT_EQ(settlement->requests.back().confirmation_hold_ms, 0);
  // A reference is released as often as it was handed out: outer comes once from the listing and
  // once as inner's parent, hence twice here.
  EXPECT_THAT(sdk.released(), ElementsAre("outer", "owner", "main", "owner", "main", "main", "inner", "outer"));
}

// The owner of a frame in a closed shadow root is named through its host, as the page's scan names what the root
// holds: the frame is scanned as any other.
TEST_F(FrameScanTest, AFrameInAClosedShadowRootIsScannedByItsPathThroughTheHost) {
  static constexpr std::string_view kClosedPath = "html[1]>html[1]>body[1]>x-host[1]>>S>>div[1]>iframe[1]";
  // Takes the place of the fixture's handler, so both frames now have an owner inside the closed
  // root.
  sdk.on("evaluate", [](const SdkRequest& request) -> std::optional<SdkAnswer> {
    if (request.target != "owner") return std::nullopt;
    return json::Object{{"path", kClosedPath}, {"contentMap", content_map_record(base::PlaneMap{})}};
  });
  const FrameScanReport report = scan();

  ASSERT_EQ(report.frames.size(), 2);
  EXPECT_EQ(report.frames[0].frame_path, kClosedPath);
  EXPECT_EQ(report.frames[1].frame_path,
            std::string(kClosedPath) + ">>F>>html[1]>body[1]>x-host[1]>>S>>div[1]>iframe[1]");
  EXPECT_TRUE(report.coverage_complete);
}

TEST_F(FrameScanTest, AFrameThatCannotBeReadCostsOnlyItself) {
  struct Case {
    std::function<void()> trouble;
    std::uint64_t detached;
    bool is_complete;
  };
  // A frame that is gone counts as detached; one that is there but cannot be placed or read does
  // not, though both leave coverage incomplete. So an error for the box gives 1 and an empty box
  // 0. A plain false for "boundary" is neither: the frame is left out and coverage stays complete.
  const Case cases[] = {
      {[&] { inner.once.emplace("boundary", false); }, 0, true},
      {[&] { inner.once.emplace("boundary", "yes"); }, 1, false},
      {[&] { sdk.once("parentFrame", SdkAnswer()); }, 1, false},
      {[&] { sdk.once("parentFrame", sample_reference("stranger")); }, 0, false},
      {[&] { sdk.once("frameElement", SdkAnswer::error("GONE")); }, 1, false},
      {[&] { sdk.once("boundingBox", SdkAnswer::error("GONE")); }, 1, false},
      {[&] { sdk.once("boundingBox", SdkAnswer()); }, 0, false},
      // An owner that cannot tell how it shows the frame.
      {[&] { withholds_next_map = true; }, 0, false},
      {[&] { inner.once.emplace("arm", false); }, 0, false},
      {[&] { options.max_nodes = 1; }, 0, false},
  };
  // The cases share one fixture, so each fault must be used up by its own scan. The node limit is
  // not, and its case has to stay last.
  for (const Case& entry : cases) {
    SCOPED_TRACE(&entry - cases);
    entry.trouble();
    const FrameScanReport report = scan();
    EXPECT_EQ(report.frames.size(), 1);
    // Three frames are listed, but the main frame is not counted.
    EXPECT_EQ(report.observed_frame_count, 2);
    EXPECT_EQ(report.detached_frame_count, entry.detached);
    EXPECT_EQ(report.coverage_complete, entry.is_complete);
  }
}

TEST_F(FrameScanTest, WithoutSettleBudgetFramesAreScannedUnwatched) {
  options.settle_budget_ms = 0;
  // Both frames are still read, but without a watch on their settling the coverage cannot be
  // called complete.
  const FrameScanReport report = scan();

  EXPECT_EQ(report.frames.size(), 2);
  EXPECT_FALSE(report.coverage_complete);
  EXPECT_THAT(settlement->requests, IsEmpty());
}

TEST_F(FrameScanTest, AFrameThatOutlastsTheBoundIsUnlockedBeforeItIsReleased) {
  inner.once.emplace("collect", SdkAnswer::hold());
  const FrameScanReport report = scan();

  EXPECT_EQ(elapsed(), 15s);
  EXPECT_EQ(report.stop_reason, "capture-timeout");
  // Outer is missing too, although its turn comes before inner's.
  EXPECT_THAT(report.frames, IsEmpty());
  EXPECT_FALSE(inner.is_locked);
  // As the release is the last request, the unlocking must have gone out before it.
  EXPECT_EQ(sdk.names().back(), "bridge/release");
}

TEST_F(FrameScanTest, SoIsAFrameWhoseScanIsCancelled) {
  inner.once.emplace("collect", SdkAnswer::hold());
  start(scan_page_frames(page, options)).abort();
  // The clean-up goes on after the abort, so the loop has to run dry before its effects can be
  // checked.
  run_until_idle();

  EXPECT_FALSE(inner.is_locked);
  EXPECT_EQ(sdk.names().back(), "bridge/release");
  EXPECT_THAT(sdk.released(), Contains("inner"));
}

TEST_F(FrameScanTest, AFrameCutShortByTheDeadlineIsNotCovered) {
  // Exactly the reserve is left, so the frame is entered but yields no elements. With the deadline
  // at the present moment, as in the next test, the scan stops after listing the frames.
  options.deadline_epoch_ms = base::unix_millis() + options.deadline_reserve_ms;
  const FrameScanReport report = scan();

  EXPECT_THAT(report.frames.at(0).scan.elements, IsEmpty());
  EXPECT_FALSE(report.coverage_complete);
}

TEST_F(FrameScanTest, NothingIsWalkedAfterTheDeadline) {
  options.deadline_epoch_ms = base::unix_millis();
  EXPECT_EQ(scan().stop_reason, "operation-deadline");
  EXPECT_THAT(sdk.names(), ElementsAre("mainFrame", "frames", "bridge/release"));
}

TEST(FramePaths, AHostKeyIsDerivedFromAWellFormedPath) {
  // The leading "html[1]>html[1]>" falls away and indices count from 0, so div[2] becomes div[1].
  // A shadow or frame mark becomes a prefix of the next step. A step without an index, or with
  // index 0, makes the whole path malformed.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"html[1]>html[1]>body[1]>div[2]>>S>>iframe[1]", "body[0]/div[1]/S>iframe[0]"},
      {"html[1]>html[1]>body[1]>iframe[1]>>F>>html[1]>body[1]>iframe[2]", "body[0]/iframe[0]/F>html/body[0]/iframe[1]"},
      {"html[1]>html[1]>html[1]", "html[0]"},
      {"html[1]>html[1]>div", std::nullopt},
      {"html[1]>div[0]", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(derive_frame_host_key(path), key) << path;
}

}  // namespace
}  // namespace galvertine::page_scan
