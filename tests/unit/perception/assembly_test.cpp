/*
 * Checks how assemble_capture joins the scan of a page and the scans of its frames into one
 * capture. A framed element has its path prefixed with that of its owner, its coordinates moved
 * into the page's, and the scroll offsets attached at which it can be seen. The helpers build a
 * scan with one element, wrap it as the only frame of a report, and turn a failed assembly into
 * its text. The tests go from plain offsets over scrolled windows and panels to transformed
 * frames, and end with malformed, oversized and duplicate input.
 */
#include "perception/assembly.h"

#include <tuple>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "base/text.h"
#include "json/view.h"
#include "page_scan/settle_log.h"
#include "support/sample_snapshot.h"

namespace galvertine::perception {
namespace {

using page_scan::FrameScanReport;
using page_scan::TargetScanResult;
using ::testing::HasSubstr;

// The path of the frame's owner in the page. A framed element's path is this one, the mark >>F>>
// and its own path without the leading root step, so html[1]>html[1]>a[1] ends as html[1]>a[1].
const std::string kOwner = "html[1]>html[1]>iframe[1]";

// A stable scan that found one element.
TargetScanResult scan_of(const std::string& path, std::string_view element_members = "{}") {
  // The snapshot and the element list hold the same one path, because assembly fails when the two
  // differ.
  TargetScanResult scan{.finalize_answer = testing::finalize_answer(testing::sample_snapshot({path}))};
  scan.elements.push_back(json::parse(element_members).value());
  // Set after parsing, so the members given by a test need not repeat the path.
  scan.elements[0].as_object()["path"] = path;

  const page_scan::ScanOptions options;
  page_scan::SettleLog settles(options);
  // One stable record with known coverage makes the summary count as settled. Without it
  // is_settled would be false for every capture built here.
  settles.record({}, {.coverage_known = true, .status = page_bridge::SettleStatus::Stable});
  settles.write_summary(scan.host_record);
  return scan;
}

FrameScanReport report_of(TargetScanResult frame) {
  FrameScanReport report{.observed_frame_count = 1};
  // The offset {7, 9} is the one measured by the frame scan. It applies only when the page's scan
  // did not list the owner as a frame, so a test can tell from the sums which of the two was used.
  report.frames.push_back({kOwner, std::move(frame), {7, 9}, {.origin = {0, 0}}});
  return report;
}

// Returns the text of the error, or "no failure", so a test can compare both outcomes as strings.
std::string failure_of(TargetScanResult page, FrameScanReport frames = {}) {
  const auto capture = assemble_capture(std::move(page), std::move(frames));
  return capture ? "no failure" : capture.error().text();
}

// Each frame's content starts inside its owner's border and padding, and each frame's scan scrolled its own document.
TEST(Assembly, ElementsOfNestedFramesLieWhereTheScanFoundTheirFramesScrolledAsItFoundThem) {
  // The x of the innermost element adds up as 100 + 2 + 10 + 1 + 1 = 114: owner, content origin,
  // inner owner, its content origin, element. The y is 200 + 2 + 20 + 1 + 2 = 225. The offsets of
  // {-1, -1} would spoil these sums if they were used.
  FrameScanReport report{.observed_frame_count = 2};
  report.frames.push_back({kOwner,
                           scan_of(kOwner, R"({"tag":"iframe","x":10,"y":20,"discoveryScrollY":40})"),
                           {-1, -1},
                           {.origin = {2, 2}}});
  report.frames.push_back({kOwner + ">>F>>html[1]>iframe[1]",
                           scan_of("html[1]>html[1]>a[1]", R"({"x":1,"y":2,"hitY":3,"discoveryScrollY":60,
                                   "discoveryContainerSelector":"ul","discoveryContainerScrollTop":5})"),
                           {-1, -1},
                           {.origin = {1, 1}}});
  const PageCapture capture =
      assemble_capture(scan_of(kOwner, R"({"tag":"iframe","x":100,"y":200,"discoveryScrollY":3000})"), report).value();

  // The scroll of the page stays at the top level, and those of the frames follow in
  // discoveryFrames from the outermost inwards. The container in which the inner scan found the
  // element goes with the entry of the inner frame, not with the page.
  EXPECT_EQ(json::to_string(capture.elements.back()),
            R"({"discoveryFrames":[{"discoveryScrollY":40,"framePath":"html[1]>html[1]>iframe[1]"},)"
            R"({"discoveryContainerScrollTop":5,"discoveryContainerSelector":"ul","discoveryScrollY":60,)"
            R"("framePath":"html[1]>html[1]>iframe[1]>>F>>html[1]>iframe[1]"}],"discoveryScrollY":3000.0,)"
            R"("hitY":226.0,"path":"html[1]>html[1]>iframe[1]>>F>>html[1]>iframe[1]>>F>>html[1]>a[1]",)"
            R"("x":114.0,"y":225.0})");
  // The snapshot has a notation of its own for paths, with indexes that start at 0 where the
  // element paths start at 1.
  EXPECT_THAT(*capture.snapshot, HasSubstr(R"("iframe[0]/F>html/iframe[0]/F>html/a[0]":{)"));
  // The page and its two frames.
  EXPECT_EQ(json::member(capture.signals, "snapshotTransport")["realmCount"].uint64(), 3);
  EXPECT_TRUE(capture.is_settled());
}

// A frame's own scan that scrolled a same-origin frame within it records that one's scroll by its path in the frame.
TEST(Assembly, AScrolledFrameWithinAFrameFollowsItNamedByItsPathInThePage) {
  const PageCapture capture =
      assemble_capture(
          scan_of(kOwner, R"({"tag":"iframe","x":100,"y":200,"discoveryScrollY":0})"),
          report_of(scan_of("html[1]>html[1]>body[1]>iframe[1]>>F>>html[1]>body[1]>a[1]",
                            R"({"y":1,"discoveryScrollY":30,"discoveryFrames":[)"
                            R"({"framePath":"html[1]>html[1]>body[1]>iframe[1]","discoveryScrollY":50}]})")))
          .value();

  // The frame's own scroll of 30 comes first and that of the frame within it second. The inner
  // path was relative to the scanned frame, so it gets the same prefix as an element path would.
  EXPECT_EQ(json::to_string(*json::member(capture.elements.back().as_object(), "discoveryFrames").get()),
            R"([{"discoveryScrollY":30,"framePath":"html[1]>html[1]>iframe[1]"},)"
            R"({"discoveryScrollY":50,"framePath":"html[1]>html[1]>iframe[1]>>F>>html[1]>body[1]>iframe[1]"}])");
}

TEST(Assembly, AFrameWhoseOwnerWasNotPerceivedLiesWhereItIsWithTheWindowWhereThePageScanLeftIt) {
  // This owner has no tag that makes it a frame, so the measured offset is used: y is 1 + 9 = 10.
  // The element then gets the page's resting scroll of 120, the position to which that offset
  // belongs.
  TargetScanResult page = scan_of(kOwner);
  page.view.resting = {0, 120};
  const PageCapture capture =
      assemble_capture(std::move(page), report_of(scan_of("html[1]>html[1]>a[1]", R"({"y":1,"discoveryScrollY":30})")))
          .value();

  EXPECT_EQ(json::to_string(capture.elements.back()),
            R"({"discoveryFrames":[{"discoveryScrollY":30,"framePath":"html[1]>html[1]>iframe[1]"}],)"
            R"("discoveryScrollX":0.0,"discoveryScrollY":120.0,"path":"html[1]>html[1]>iframe[1]>>F>>html[1]>a[1]",)"
            R"("y":10.0})");
}

// The page's scan came across the frame at its foot, and saw its lower part only at its next position.
TEST(Assembly, AFramedElementBelowWhatTheWindowShowedOfItsFrameLiesWhereALaterPositionShowedIt) {
  TargetScanResult page = scan_of(kOwner, R"({"tag":"iframe","x":0,"y":80,"discoveryScrollX":0,"discoveryScrollY":0})");
  // The window is 100 high and was scrolled to 0, 60 and 120. An element at 40 in the frame has
  // its hit point at 80 + 45 = 125, outside at 0, but at 65 when scrolled to 60. One at 300 would
  // still have it at 265 when scrolled to 120, so it keeps the place and scroll at which the frame
  // was found.
  page.view = {.size = {100, 100}, .scrolls = {{0, 0}, {0, 60}, {0, 120}}};
  const auto element_at = [&](double y) {
    const std::string members = fmt::format(R"({{"y":{},"hitX":1,"hitY":{}}})", y, y + 5);
    const PageCapture capture = assemble_capture(page, report_of(scan_of("html[1]>html[1]>a[1]", members))).value();
    const json::View element = capture.elements.back();
    return std::tuple(element["y"].number(), element["hitY"].number(), element["discoveryScrollY"].number());
  };

  EXPECT_EQ(element_at(10), std::tuple(90, 95, 0)) << "shown where the frame was found";
  EXPECT_EQ(element_at(40), std::tuple(60, 65, 60));
  EXPECT_EQ(element_at(300), std::tuple(380, 385, 0)) << "shown at no position";
}

// The page found the frame in a panel that it had scrolled, and that shows the frame only in part.
TEST(Assembly, AFramedElementLiesWithThePanelAroundItsFrameAtAnOffsetThatShowsIt) {
  // The panel shows 100 to 400 of the page and keeps 4 px clear at either edge. An element at 300
  // lies at 500 with its foot at 520; bringing that to 396 takes 124 more, so the panel goes from
  // 250 to 374. One at -140 lies at 60 and has to come down to 104, which takes the panel back by
  // 44 to 206.
  const TargetScanResult page = scan_of(kOwner, R"({"tag":"iframe","x":100,"y":200,"discoveryScrollY":0,
      "discoveryContainerSelector":"#panel","discoveryContainerScrollTop":250,"discoveryContainerScrollLeft":0,
      "frameScrollers":[{"selector":"#panel","scrollTop":250,"scrollLeft":0,"x":50,"y":100,"width":400,"height":300,
                        "maxScrollTop":600,"maxScrollLeft":0}]})");
  const auto element_at = [&](double y) {
    const std::string members = fmt::format(R"({{"x":10,"y":{},"width":50,"height":20,"hitX":15,"hitY":{},)"
                                            R"("frameScrollers":[{{"selector":"ul"}}]}})",
                                            y, y + 5);
    const PageCapture capture = assemble_capture(page, report_of(scan_of("html[1]>html[1]>a[1]", members))).value();
    EXPECT_FALSE(json::View(capture.elements.front())["frameScrollers"].get()) << "kept from the service";
    const json::View element = capture.elements.back();
    EXPECT_EQ(element["discoveryContainerSelector"].string(), "#panel");
    EXPECT_FALSE(element["frameScrollers"].get());
    return std::tuple(element["y"].number(), element["hitY"].number(), element["discoveryContainerScrollTop"].number());
  };

  EXPECT_EQ(element_at(10), std::tuple(210, 215, 250)) << "shown where the frame was found";
  EXPECT_EQ(element_at(300), std::tuple(376, 381, 374)) << "the panel scrolled until the box shows";
  EXPECT_EQ(element_at(-140), std::tuple(104, 109, 206)) << "the panel scrolled back";
  // The foot at 1220 would need an offset of 250 + 824 = 1074, beyond the maximum of 600. The
  // element then keeps the place and the offset at which the frame was found, not a partly
  // scrolled one.
  EXPECT_EQ(element_at(1000), std::tuple(1200, 1205, 250)) << "the panel scrolls not that far";
}

// A panel whose client area starts at a fraction of a pixel is scrolled in whole pixels, as far as it takes to show
// the hit point, not a fraction short of it.
TEST(Assembly, APanelAtAFractionOfAPixelIsScrolledFarEnoughToShowAFramedElement) {
  // The hit point lies at 505 and the lowest place allowed is 400.875 - 4 = 396.875, so the panel
  // has to scroll by 108.125. That is rounded up to 109; with 108 the point would be at 397, too
  // near the foot. The element has no size, so the hit point alone is brought into view.
  const TargetScanResult page = scan_of(kOwner, R"({"tag":"iframe","x":100,"y":200,"discoveryScrollY":0,
      "frameScrollers":[{"selector":"#panel","scrollTop":0,"scrollLeft":0,"x":50,"y":100.875,"width":400,
                        "height":300,"maxScrollTop":600,"maxScrollLeft":0}]})");
  const PageCapture capture =
      assemble_capture(page, report_of(scan_of("html[1]>html[1]>a[1]", R"({"hitX":15,"hitY":305})"))).value();

  const json::View element = capture.elements.back();
  EXPECT_EQ(element["discoveryContainerSelector"].string(), "#panel");
  EXPECT_EQ(element["discoveryContainerScrollTop"].number(), 109);
  EXPECT_EQ(element["hitY"].number(), 396) << "within the panel's client area, 4 px clear of its foot at 400.875";
}

// The inner panel, whose foot the outer one hides, shows only the top of the frame.
TEST(Assembly, AFramedElementInAPanelWithinAPanelLiesWithBothAtOffsetsThatShowIt) {
  const TargetScanResult page = scan_of(kOwner, R"({"tag":"iframe","x":100,"y":380,"discoveryScrollY":0,
      "frameScrollers":[{"selector":"#inner","scrollTop":0,"scrollLeft":0,"x":50,"y":260,"width":400,"height":400,
                         "maxScrollTop":500,"maxScrollLeft":0},
                        {"selector":"#outer","scrollTop":0,"scrollLeft":0,"x":40,"y":60,"width":500,"height":340,
                         "maxScrollTop":600,"maxScrollLeft":0}]})");
  // The element's y and hit point, and the offsets of the inner and the outer panel that it names.
  const auto element_at = [&](double y) {
    const std::string members =
        fmt::format(R"({{"x":10,"y":{},"width":50,"height":20,"hitX":15,"hitY":{}}})", y, y + 5);
    const PageCapture capture = assemble_capture(page, report_of(scan_of("html[1]>html[1]>a[1]", members))).value();
    const json::View element = capture.elements.back();
    // The innermost panel is named by the element itself, and the ones around it are listed in
    // discoveryOuterContainers, nearest first.
    const json::View outer = element["discoveryOuterContainers"][0];
    EXPECT_EQ(element["discoveryOuterContainers"][1].get(), nullptr);
    // No panel is named when the element shows where the frame was found or when scrolling cannot
    // show it.
    if (element["discoveryContainerSelector"].get()) {
      EXPECT_EQ(element["discoveryContainerSelector"].string(), "#inner");
      EXPECT_EQ(outer["discoveryContainerSelector"].string(), "#outer");
    }
    return std::tuple(element["y"].number(), element["hitY"].number(), element["discoveryContainerScrollTop"].number(),
                      outer["discoveryContainerScrollTop"].number());
  };

  EXPECT_EQ(element_at(0), std::tuple(380, 385, std::nullopt, std::nullopt)) << "shown where the frame was found";
  // Below both panels: the inner one brings it to its own foot, which the outer one brings up into its view.
  EXPECT_EQ(element_at(300), std::tuple(376, 381, 44, 260));
  EXPECT_EQ(element_at(5000), std::tuple(5380, 5385, std::nullopt, std::nullopt)) << "neither scrolls that far";
}

// The inner frame is taller than the inner panel shows, and its owner is placed with the outer panel scrolled by 260,
// which lifts the inner panel too. What the inner frame holds low down must be placed with the inner panel where that
// panel then stands, not where it stood with the outer panel at rest.
TEST(Assembly, TheElementsOfAFrameWithinAFrameInTwoPanelsLieWhereBothPanelsShowThem) {
  // Listed from the innermost panel outwards, the order in which offsets are worked out and
  // reported.
  const std::string scrollers = R"("frameScrollers":[{"selector":"#inner","scrollTop":0,"scrollLeft":0,"x":50,"y":260,
      "width":400,"height":400,"maxScrollTop":500,"maxScrollLeft":0},
      {"selector":"#outer","scrollTop":0,"scrollLeft":0,"x":40,"y":60,"width":500,"height":340,"maxScrollTop":600,
      "maxScrollLeft":0}])";
  FrameScanReport report{.observed_frame_count = 2};
  report.frames.push_back({kOwner,
                           scan_of(kOwner, R"({"tag":"iframe","x":10,"y":0,"width":100,"height":600,"hitX":15,
                                   "hitY":300})"),
                           {-1, -1},
                           {.origin = {0, 0}}});
  report.frames.push_back(
      {kOwner + ">>F>>html[1]>iframe[1]",
       scan_of("html[1]>html[1]>a[1]", R"({"x":1,"y":350,"width":50,"height":20,"hitX":5,"hitY":355})"),
       {-1, -1},
       {.origin = {0, 0}}});
  const PageCapture capture =
      assemble_capture(scan_of(kOwner, R"({"tag":"iframe","x":100,"y":380,"discoveryScrollY":0,)" + scrollers + "}"),
                       report)
          .value();

  const json::View element = capture.elements.back();
  ASSERT_EQ(element["discoveryContainerSelector"].string(), "#inner");
  ASSERT_EQ(element["discoveryOuterContainers"][0]["discoveryContainerSelector"].string(), "#outer");
  // The offsets are read back and checked against limits, not against fixed numbers, since more
  // than one pair can show the element. With 79 and 260, for instance, the hit point would stand
  // at 735 - 79 - 260 = 396, inside both panels.
  const double inner = element["discoveryContainerScrollTop"].number().value();
  const double outer = element["discoveryOuterContainers"][0]["discoveryContainerScrollTop"].number().value();
  // The page: the hit point stands at 380 + 300 + 55 with both panels at rest; each panel's offset lifts it, and the
  // outer panel's lifts the inner panel's client area (260 to 660 at rest) too.
  const double hit = 735 - inner - outer;
  EXPECT_EQ(element["hitY"].number(), hit);
  EXPECT_EQ(element["y"].number(), hit - 5);
  // The inner panel moves with the outer one, so its limits are lowered by the outer offset.
  // Compared with 260 and 660 as they are at rest, a point hidden by the inner panel could pass.
  EXPECT_GE(hit, 260 - outer) << "above the inner panel";
  EXPECT_LT(hit, 660 - outer) << "below the inner panel";
  EXPECT_GE(hit, 60) << "above the outer panel";
  EXPECT_LT(hit, 400) << "below the outer panel";
}

TEST(Assembly, TheElementsOfAFrameWithinAFrameInAPanelLieWithThePanelAtAnOffsetThatShowsThem) {
  FrameScanReport report{.observed_frame_count = 2};
  // The inner owner brings a scroller list of its own, a tiny list that cannot scroll. It belongs
  // to a frame and not to the page, so it must neither decide the placing nor appear in the
  // result.
  report.frames.push_back({kOwner,
                           scan_of(kOwner, R"({"tag":"iframe","x":0,"y":10,"width":100,"height":50,"hitX":5,"hitY":15,
                                   "frameScrollers":[{"selector":"ul","scrollTop":0,"scrollLeft":0,"x":0,"y":0,
                                                     "width":10,"height":10,"maxScrollTop":0,"maxScrollLeft":0}]})"),
                           {-1, -1},
                           {.origin = {0, 0}}});
  report.frames.push_back(
      {kOwner + ">>F>>html[1]>iframe[1]",
       scan_of("html[1]>html[1]>a[1]", R"({"x":1,"y":300,"width":50,"height":20,"hitX":5,"hitY":305})"),
       {-1, -1},
       {.origin = {0, 0}}});
  const PageCapture capture = assemble_capture(scan_of(kOwner, R"({"tag":"iframe","x":100,"y":200,
      "discoveryContainerSelector":"#panel","discoveryContainerScrollTop":250,"discoveryContainerScrollLeft":0,
      "frameScrollers":[{"selector":"#panel","scrollTop":250,"scrollLeft":0,"x":50,"y":100,"width":400,"height":300,
                        "maxScrollTop":600,"maxScrollLeft":0}]})"),
                                               report)
                                  .value();

  const json::View element = capture.elements.back();
  EXPECT_EQ(element["discoveryContainerSelector"].string(), "#panel");
  // With the panel at 250 the element lies at 200 + 10 + 300 = 510 and its foot at 530. The panel
  // has to go 134 further to bring the foot to 396, which gives 384 and puts the element at 376.
  EXPECT_EQ(element["discoveryContainerScrollTop"].number(), 384);
  EXPECT_EQ(element["y"].number(), 376);
  EXPECT_EQ(element["hitY"].number(), 381);
  for (const json::View record : capture.elements) EXPECT_FALSE(record["frameScrollers"].get());
}

// The page shows the frame turned a quarter and at half its size, and the frame shows a frame of its own as it is. A
// box goes to the bounds of its mapped corners, a hit point maps as a point, and the frame within takes both maps.
TEST(Assembly, TheElementsOfATransformedFrameLieWhereItsOwnerShowsThemAlsoInAFrameWithin) {
  FrameScanReport report{.observed_frame_count = 2};
  report.frames.push_back({kOwner,
                           scan_of(kOwner, R"({"tag":"iframe","x":0,"y":0,"width":20,"height":10,
                                   "frameContent":{"x":2,"y":3,"xAxis":{"x":1,"y":0},"yAxis":{"x":0,"y":1}}})"),
                           {-1, -1},
                           {.origin = {0, 0}}});
  report.frames.push_back({kOwner + ">>F>>html[1]>iframe[1]",
                           scan_of("html[1]>html[1]>a[1]", R"({"x":4,"y":6,"width":8,"height":2,"hitX":6,"hitY":7,
                                   "hitOffsetX":2,"hitOffsetY":1})"),
                           {-1, -1},
                           {.origin = {0, 0}}});
  // The frame's content starts at 100 + 50 = 150 and 200 + 10 = 210, and a point (x, y) in it goes
  // to (150 - y / 2, 210 + x / 2). A quarter turn thus swaps width and height, and the scale
  // halves both.
  const PageCapture capture = assemble_capture(scan_of(kOwner, R"({"tag":"iframe","x":100,"y":200,
      "frameContent":{"x":50,"y":10,"xAxis":{"x":0,"y":0.5},"yAxis":{"x":-0.5,"y":0}}})"),
                                               report)
                                  .value();

  ASSERT_EQ(capture.elements.size(), 3);
  const auto box = [](json::View element) {
    return std::tuple(element["x"].number(), element["y"].number(), element["width"].number(),
                      element["height"].number());
  };
  // The corners (0, 0) and (20, 10) go to (150, 210) and (145, 220), so the box starts at 145 and
  // measures 5 by 10.
  EXPECT_EQ(box(capture.elements[1]), std::tuple(145, 210, 5, 10));
  const json::View inner = capture.elements[2];
  // The inner map first moves the element by (2, 3) to (6, 9). Its corners (6, 9) and (14, 11)
  // then go to (145.5, 213) and (144.5, 217), whose bounds are 1 wide and 4 high.
  EXPECT_EQ(box(inner), std::tuple(144.5, 213, 1, 4));
  EXPECT_EQ(std::tuple(inner["hitX"].number(), inner["hitY"].number()), std::tuple(145, 214));
  // The offset is worked out anew from the mapped hit point and the mapped box: 145 - 144.5 and
  // 214 - 213. Turning the old offset (2, 1) like a vector would give a negative x, because the
  // left edge is another one after the turn.
  EXPECT_EQ(std::tuple(inner["hitOffsetX"].number(), inner["hitOffsetY"].number()), std::tuple(0.5, 1));
  for (const json::View record : capture.elements)
    EXPECT_FALSE(record["frameContent"].get()) << "kept from the service";
}

TEST(Assembly, HalfAnEmojiDoesNotCostTheFrames) {
  // Puts the first half of a surrogate pair into the serialised snapshot. It has to be done in the
  // text, as an escape, because half a pair has no valid UTF-8 form to build a value from.
  const auto cut = [](TargetScanResult scan) {
    json::Value& text = scan.finalize_answer.at("json");
    text = base::replace_all(text.as_string(), R"("__root__":{})", R"("__root__":{"textContent":"\ud83d"})");
    return scan;
  };
  const PageCapture capture =
      assemble_capture(cut(scan_of(kOwner)), report_of(cut(scan_of("html[1]>html[1]>a[1]", R"({"x":1})")))).value();

  // The owner is not listed as a frame element, so the offset is the one that the frame scan measured.
  EXPECT_EQ(json::View(capture.elements.back())["x"].number(), 8);
}

TEST(Assembly, AMalformedFrameIsDroppedAndAFailedFrameScanReported) {
  TargetScanResult frame = scan_of("html[1]>html[1]>a[1]");
  // Without a finalize answer the frame has no snapshot. It is counted as dropped and the page is
  // kept with its one element, but coverage is no longer known, so the capture does not pass as
  // settled.
  frame.finalize_answer = nullptr;
  const PageCapture dropped = assemble_capture(scan_of(kOwner), report_of(frame)).value();
  EXPECT_EQ(dropped.elements.size(), 1);
  EXPECT_FALSE(dropped.is_settled());
  EXPECT_EQ(json::to_string(dropped.signals.at("oopifCapture")),
            R"({"capturedFrameCount":0,"coverageKnown":false,"detachedFrameCount":0,"droppedFrameCount":1,)"
            R"("freshCapture":true,"observedFrameCount":1,"owner":"runtime-frames-capture"})");

  // No report at all means that the frame scan itself failed, which is different from a report
  // without frames. The capture still succeeds and carries the reason and an unknown coverage.
  const PageCapture alone = assemble_capture(scan_of(kOwner), std::nullopt).value();
  EXPECT_EQ(json::member(alone.signals, "oopifCapture")["reason"].string(), "bridge-error");
  EXPECT_EQ(json::to_string(alone.signals.at("hostSettle").at("observedSignals")), R"(["coverage.unknown"])");
}

TEST(Assembly, TooLargeAFrameFailsTheCapture) {
  const std::string over_budget = "browser property graph exceeded its capture budget: decoded-serialized-byte-budget";
  TargetScanResult announced = scan_of("html[1]>html[1]>a[1]");
  // The announced size alone is one byte too many, although the snapshot itself is tiny. Unlike a
  // malformed frame, such a frame is not dropped but fails the whole capture.
  announced.finalize_answer.as_object()["legacyBytes"] = page_scan::kDecodedCapBytes + 1;
  EXPECT_EQ(failure_of(scan_of(kOwner), report_of(announced)), over_budget);

  json::Object half = testing::sample_snapshot({kOwner});
  // Half of the budget as text in one node, used for the page and for the frame alike. The two
  // texts fill the budget exactly and the rest of the snapshots goes beyond it, so this fails only
  // if page and frame are counted together.
  half["nodes"].at("__root__").as_object()["textContent"] = std::string(page_scan::kDecodedCapBytes / 2, 'x');
  TargetScanResult large = scan_of(kOwner);
  large.finalize_answer = testing::finalize_answer(half);
  EXPECT_EQ(failure_of(large, report_of(large)), over_budget);
}

TEST(Assembly, TheElementsMustBeExactlyThoseOfTheSnapshot) {
  // No element, one without a path, one with an unknown path, a path listed twice, twice also at
  // the same scroll offset, and a right one beside an unknown one. The equal offsets matter: the
  // next test allows a repeated path where they differ.
  for (const char* elements : {"[]", "[{}]", R"([{"path":"other"}])", R"([{"path":"a[1]"},{"path":"a[1]"}])",
                               R"([{"path":"a[1]","discoveryScrollY":600},{"path":"a[1]","discoveryScrollY":600}])",
                               R"([{"path":"a[1]"},{"path":"other"}])"}) {
    TargetScanResult page = scan_of("a[1]");
    page.elements = json::parse(elements).value().as_array();
    EXPECT_EQ(failure_of(page), "scan-integrated unified capture returned an invalid snapshot") << elements;
  }
  // A quotation mark in a path must survive the comparison with the snapshot's keys, where it
  // stands escaped in JSON.
  EXPECT_EQ(failure_of(scan_of(R"(a"b[1])")), "no failure");
}

// A list that the window virtualises shows other rows at one path as the window scrolls, and so does a container.
TEST(Assembly, ElementsFoundAtOnePathWithThePageStandingOtherwiseAreEachKept) {
  // A repeated path is accepted when the elements differ in the window's scroll, as in the first
  // list, or in the container and its offset, as in the second.
  for (
      const char* elements :
      {R"([{"path":"a[1]","discoveryScrollY":0},{"path":"a[1]","discoveryScrollY":600}])",
       R"([{"path":"a[1]"},{"path":"a[1]","discoveryContainerSelector":"#list","discoveryContainerScrollTop":384}])"}) {
    TargetScanResult page = scan_of("a[1]");
    page.elements = json::parse(elements).value().as_array();
    EXPECT_EQ(failure_of(page), "no failure") << elements;
  }
}

}  // namespace
}  // namespace galvertine::perception
