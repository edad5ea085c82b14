#include "page_scan/scan_plan.h"

#include <gmock/gmock.h>

namespace galvertine::page_scan {
namespace {

using ::testing::IsEmpty;

PageGeometry page_of(double width, double height, double current_y = 0) {
  return {.inner_width = 1000,
          .inner_height = 800,
          .document_scroll_width = width,
          .body_scroll_height = height,
          .current_y = current_y};
}

ScanPlan plan_of(const PageGeometry& geometry) {
  return plan_scan_positions(geometry, {});
}

json::Value step(Position wanted, Position actual) {
  return json::Object{
      {"x", wanted.x}, {"y", wanted.y}, {"actualX", actual.x}, {"actualY", actual.y}, {"scrollOk", wanted == actual}};
}

TEST(ScanPlan, StepsByHalfViewportsToTheFarCorner) {
  EXPECT_EQ(plan_of(page_of(900, 700, -20)).positions, (Positions{{0, 0}}));
  EXPECT_EQ(plan_of(page_of(1500, 1300)).positions,
            (Positions{{0, 0}, {500, 0}, {0, 400}, {500, 400}, {0, 500}, {500, 500}}));

  PageGeometry narrow = page_of(5000, 0);
  narrow.inner_width = 150;
  narrow.effective_max_scroll_x = 120;
  EXPECT_EQ(plan_of(narrow).positions, (Positions{{0, 0}, {100, 0}, {120, 0}}));

  EXPECT_EQ(plan_scan_positions(page_of(0, 5000, -20), {.disable_live_localization = true}).positions,
            (Positions{{0, -20}}));
}

TEST(ScanPlan, CoversAWindowBelowTheCurrentPosition) {
  const ScanPlan plan = plan_of(page_of(0, 20'800, 1000));
  EXPECT_EQ(plan.positions.front().y, 1000);
  EXPECT_EQ(plan.positions.back().y, 9000);
  EXPECT_TRUE(plan.started_scrolled() && plan.truncated());
  EXPECT_FALSE(plan_of(page_of(0, 9804, 1000)).truncated());
}

TEST(ScanPlan, StaysFiniteWhenThePageLiesAboutItsSize) {
  EXPECT_LT(plan_of(page_of(1e300, 1e300, 1e299)).positions.size(), 100'000);
}

TEST(ScanPlan, FollowsGrowthWithinTheWindowAndContentPushedOutOfIt) {
  const ScanPlan short_page = plan_of(page_of(0, 1800));
  EXPECT_THAT(growth_positions(short_page, 1000, 1010), IsEmpty());
  EXPECT_EQ(growth_positions(short_page, 1000, 1500), (Positions{{0, 1000}, {0, 1400}, {0, 1500}}));

  const ScanPlan long_page = plan_of(page_of(0, 20'800));
  EXPECT_THAT(growth_positions(long_page, 8000, 20'010), IsEmpty());
  EXPECT_EQ(growth_positions(long_page, 8000, 20'300), (Positions{{0, 8300}}));
}

TEST(ScanPlan, ARebuildKeepsToThePagesNewExtent) {
  const ScanPlan plan = plan_of(page_of(0, 20'800));
  const Positions rows{{-5, 0}, {0, 300}, {40, 8000}};
  EXPECT_EQ(rebuild_positions(plan, rows, {100, 250}), (Positions{{0, 0}, {0, 250}}));
  EXPECT_EQ(rebuild_positions(plan, rows, {0, 8003}).back(), (Position{0, 8000}));
  EXPECT_EQ(rebuild_positions(plan, rows, {0, 12'000}).back(), (Position{0, 8400}));
}

TEST(ScanPlan, AnAxisIsLockedWhenThePageStuckAtTwoPlaces) {
  std::vector results{step({0, 0}, {0, 0}), step({500, 0}, {0, 0}), step({900, 0}, {0, 0}), step({0, 400}, {0, 400})};
  EXPECT_EQ(detect_locked_axes(results), LockedAxes{});
  results.push_back(step({500, 400}, {0, 400}));
  EXPECT_EQ(detect_locked_axes(results), LockedAxes{.x = true});

  const ScanPlan plan = plan_of(page_of(2000, 1200));
  const Positions targets{{0, 400.5}, {505, 0}, {506, 0}};
  EXPECT_EQ(uncovered_positions(plan, results, targets, {}), (Positions{{505, 0}, {506, 0}}));
  EXPECT_EQ(uncovered_positions(plan, results, targets, {.x = true}), (Positions{{506, 0}}));
}

TEST(ScanPlan, ScriptedScrollingIsIneffectiveWhenNoStepGotFar) {
  const ScanPlan plan = plan_of(page_of(0, 5000));
  const auto ineffective = [&](double requested, double moved) {
    return programmatic_scroll_ineffective(plan, {}, std::vector{step({0, requested}, {0, moved})});
  };
  EXPECT_TRUE(ineffective(40, 19));
  EXPECT_TRUE(ineffective(200, 30));
  EXPECT_FALSE(ineffective(200, 60));
  EXPECT_FALSE(ineffective(0, 0));
  EXPECT_TRUE(programmatic_scroll_ineffective(plan, {{"programmaticScrollAborted", true}}, {}));
}

}  // namespace
}  // namespace galvertine::page_scan
