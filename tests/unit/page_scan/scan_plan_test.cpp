/*
 * Checks the arithmetic that turns a page's size and scroll offset into a list of scroll
 * positions, then the functions that adjust such a plan to what the scan met. A plan covers the
 * page's width and a window of at most 8000 px of its height, in steps of half a viewport. Later
 * positions come from growth, from a rebuild after a change, or from targets not yet covered.
 * Scroll results also show whether an axis is locked or scripted scrolling has no effect. The
 * functions work on plain values, so no browser is needed.
 */
#include "page_scan/scan_plan.h"

#include <string_view>
#include <vector>

#include <gmock/gmock.h>

namespace galvertine::page_scan {
namespace {

using ::testing::IsEmpty;

// The width is given through the document and the height through the body, so the plan has to
// consider both sources. With the fixed viewport, a page of 1500 by 1300 can scroll by 500 each
// way.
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

// Records one scroll as the page reports it: where it was sent and where it ended up.
json::Value step(Position wanted, Position actual) {
  return json::Object{
      {"x", wanted.x}, {"y", wanted.y}, {"actualX", actual.x}, {"actualY", actual.y}, {"scrollOk", wanted == actual}};
}

TEST(ScanPlan, StepsByHalfViewportsToTheFarCorner) {
  EXPECT_EQ(plan_of(page_of(900, 700, -20)).positions, (Positions{{0, 0}}));
  // Rows are 400 apart, and the last is cut to the edge at 500. A row's columns are finished
  // before the next row begins.
  EXPECT_EQ(plan_of(page_of(1500, 1300)).positions,
            (Positions{{0, 0}, {500, 0}, {0, 400}, {500, 400}, {0, 500}, {500, 500}}));

  // Half of 150 would be 75, but a step is at least 100. The page could scroll by 4850, yet its
  // stated limit of 120 ends the row.
  PageGeometry narrow = page_of(5000, 0);
  narrow.inner_width = 150;
  narrow.effective_max_scroll_x = 120;
  EXPECT_EQ(plan_of(narrow).positions, (Positions{{0, 0}, {100, 0}, {120, 0}}));

  // Without live localization the current offset is kept as it is, even below 0, where a normal
  // plan starts at 0.
  EXPECT_EQ(plan_scan_positions(page_of(0, 5000, -20), {.disable_live_localization = true}).positions,
            (Positions{{0, -20}}));
}

// The plan's arithmetic, case by case: the extents, the window and the offsets of the columns and rows.
TEST(ScanPlan, FollowsItsFormulasOnEveryKindOfPage) {
  // The expected plan for one geometry. max_y is the end of the page and end_y the end of the
  // window; they differ when the page is too long for one plan. Empty rows stand for a row every
  // 400 px from start_y to end_y.
  struct Case {
    std::string_view page;
    PageGeometry geometry;
    double scan_max_x, max_y, start_y, end_y;
    bool started_scrolled, truncated;
    std::vector<double> columns, rows;
  };
  const auto viewport = [](double width, double height) {
    return PageGeometry{.inner_width = width, .inner_height = height};
  };
  // Works on its own copy, so a geometry can be altered within the initializer of a case.
  const auto with = [](PageGeometry geometry, auto change) {
    change(geometry);
    return geometry;
  };
  const std::vector<Case> cases{
      {"no larger than the viewport",
       with(viewport(1000, 800),
            [](auto& g) {
              g.document_scroll_width = 1000;
              g.document_scroll_height = 800;
            }),
       0,
       0,
       0,
       0,
       false,
       false,
       {0},
       {0}},
      {"columns of at least 100 px, the last landing on the edge",
       with(viewport(150, 800), [](auto& g) { g.document_scroll_width = 450; }),
       300,
       0,
       0,
       0,
       false,
       false,
       {0, 100, 200, 300},
       {0}},
      {"the page forbids sideways scrolling",
       with(viewport(1000, 800),
            [](auto& g) {
              g.document_scroll_width = 5000;
              g.effective_max_scroll_x = 0;
            }),
       0,
       0,
       0,
       0,
       false,
       false,
       {0},
       {0}},
      {"a negative sideways extent counts as none",
       with(viewport(1000, 800),
            [](auto& g) {
              // The body alone would allow 4000 px sideways, but the negative limit wins and is
              // raised to 0.
              g.body_scroll_width = 5000;
              g.effective_max_scroll_x = -50;
            }),
       0,
       0,
       0,
       0,
       false,
       false,
       {0},
       {0}},
      {"a sideways extent beyond the page's own",
       with(viewport(1000, 800),
            [](auto& g) {
              // 2300 less the viewport's 1000 leaves 1300; the larger stated limit does not extend
              // it.
              g.document_scroll_width = 2300;
              g.effective_max_scroll_x = 9999;
            }),
       1300,
       0,
       0,
       0,
       false,
       false,
       {0, 500, 1000, 1300},
       {0}},
      {"the body is taller than the document",
       with(viewport(1000, 800),
            [](auto& g) {
              // The taller of the two heights counts: 3000 - 800 = 2200.
              g.document_scroll_height = 900;
              g.body_scroll_height = 3000;
            }),
       0,
       2200,
       0,
       2200,
       false,
       false,
       {0},
       {0, 400, 800, 1200, 1600, 2000, 2200}},
      {"rows of at least 100 px",
       with(viewport(1000, 150), [](auto& g) { g.document_scroll_height = 400; }),
       0,
       250,
       0,
       250,
       false,
       false,
       {0},
       {0, 100, 200, 250}},
      {"half an odd viewport",
       with(viewport(1000, 801), [](auto& g) { g.document_scroll_height = 1801; }),
       0,
       1000,
       0,
       1000,
       false,
       false,
       {0},
       {0, 400.5, 801, 1000}},
      {"scrolled 5 px is not scrolled",
       with(viewport(1000, 800),
            [](auto& g) {
              // Up to 5 px of scroll is tolerated for the flag, but the rows still start at the
              // true offset.
              g.document_scroll_height = 1600;
              g.current_y = 5;
            }),
       0,
       800,
       5,
       800,
       false,
       false,
       {0},
       {5, 405, 800}},
      {"scrolled 5.5 px is",
       with(viewport(1000, 800),
            [](auto& g) {
              g.document_scroll_height = 1600;
              g.current_y = 5.5;
            }),
       0,
       800,
       5.5,
       800,
       true,
       false,
       {0},
       {5.5, 405.5, 800}},
      {"scrolled beyond the end, as a page that shrank",
       with(viewport(1000, 800),
            [](auto& g) {
              // The page ends at 2000 - 800 = 1200, so the start is pulled back there and a single
              // row is left.
              g.document_scroll_height = 2000;
              g.current_y = 5000;
            }),
       0,
       1200,
       1200,
       1200,
       true,
       false,
       {0},
       {1200}},
      {"a window of 8000 px below the start",
       with(viewport(1000, 800),
            [](auto& g) {
              // The page can scroll to 20'000, but the window ends at 1000 + 8000 = 9000, so the
              // plan is truncated.
              g.document_scroll_height = 20'800;
              g.current_y = 1000;
            }),
       0,
       20'000,
       1000,
       9000,
       true,
       true,
       {0},
       {}},
      {"a page that ends within 5 px of the window",
       with(viewport(1000, 800),
            [](auto& g) {
              // 9804 - 800 = 9004, which is 4 px past the window: too little to call the plan
              // truncated.
              g.document_scroll_height = 9804;
              g.current_y = 1000;
            }),
       0,
       9004,
       1000,
       9000,
       true,
       false,
       {0},
       {}},
      {"a page that ends 5.5 px beyond it",
       with(viewport(1000, 800),
            [](auto& g) {
              // 9805.5 - 800 = 9005.5, which is 5.5 px past the window and over the tolerance.
              g.document_scroll_height = 9805.5;
              g.current_y = 1000;
            }),
       0,
       9005.5,
       1000,
       9000,
       true,
       true,
       {0},
       {}},
  };
  // Taken by value, because empty rows are filled in below.
  for (Case expected : cases) {
    SCOPED_TRACE(expected.page);
    const ScanPlan plan = plan_of(expected.geometry);
    EXPECT_EQ(plan.scan_max_x, expected.scan_max_x);
    EXPECT_EQ(plan.max_y, expected.max_y);
    EXPECT_EQ(plan.start_y, expected.start_y);
    EXPECT_EQ(plan.end_y, expected.end_y);
    EXPECT_EQ(plan.started_scrolled(), expected.started_scrolled);
    EXPECT_EQ(plan.truncated(), expected.truncated);
    if (expected.rows.empty()) {
      // From 1000 to 9000 this makes 21 rows. The last falls exactly on the end, so no shortened
      // step has to be added.
      for (double row = expected.start_y; row <= expected.end_y; row += 400) expected.rows.push_back(row);
    }
    Positions positions;
    // The comparison heeds order, so the rows must be the outer loop, as they are in the plan.
    for (const double y : expected.rows) {
      for (const double x : expected.columns) positions.push_back({x, y});
    }
    EXPECT_EQ(plan.positions, positions);
  }
}

TEST(ScanPlan, OnePositionStaysWhereThePageIs) {
  PageGeometry geometry{.inner_width = 1000, .inner_height = 800, .body_scroll_height = 5000, .current_x = 30};
  geometry.current_y = -20;
  // The position keeps the raw offsets while the window is held within the page and shrinks to 0.
  // The page could scroll to 4200, so the plan counts as truncated.
  const ScanPlan plan = plan_scan_positions(geometry, {.disable_live_localization = true});
  EXPECT_EQ(plan.positions, (Positions{{30, -20}}));
  EXPECT_EQ(plan.start_y, 0);
  EXPECT_EQ(plan.end_y, 0);
  EXPECT_TRUE(plan.truncated());
}

TEST(ScanPlan, CoversAWindowBelowTheCurrentPosition) {
  const ScanPlan plan = plan_of(page_of(0, 20'800, 1000));
  EXPECT_EQ(plan.positions.front().y, 1000);
  EXPECT_EQ(plan.positions.back().y, 9000);
  EXPECT_TRUE(plan.started_scrolled() && plan.truncated());
  EXPECT_FALSE(plan_of(page_of(0, 9804, 1000)).truncated());
}

TEST(ScanPlan, StaysFiniteWhenThePageLiesAboutItsSize) {
  // At 1e299 adding 400 leaves a double unchanged, so a walk towards the end without a bound would
  // never finish.
  EXPECT_LT(plan_of(page_of(1e300, 1e300, 1e299)).positions.size(), 100'000);
}

TEST(ScanPlan, FollowsGrowthWithinTheWindowAndContentPushedOutOfIt) {
  // The page ends at 1000. Growth of 10 px is ignored; growth to 1500 is walked from the old end
  // in steps of 400, with the last one cut short.
  const ScanPlan short_page = plan_of(page_of(0, 1800));
  EXPECT_THAT(growth_positions(short_page, 1000, 1010), IsEmpty());
  EXPECT_EQ(growth_positions(short_page, 1000, 1500), (Positions{{0, 1000}, {0, 1400}, {0, 1500}}));

  const ScanPlan long_page = plan_of(page_of(0, 20'800));
  EXPECT_THAT(growth_positions(long_page, 8000, 20'010), IsEmpty());
  // The page grew by 300, from 20'000 to 20'300, so what stood at the window's end of 8000 may now
  // be at 8300.
  EXPECT_EQ(growth_positions(long_page, 8000, 20'300), (Positions{{0, 8300}}));
}

TEST(ScanPlan, ARebuildKeepsToThePagesNewExtent) {
  const ScanPlan plan = plan_of(page_of(0, 20'800));
  const Positions rows{{-5, 0}, {0, 300}, {40, 8000}};
  // Sideways, -5 and 40 both become 0, as the plan has no width to scroll even though the page now
  // offers 100. Downwards, 300 and 8000 both become 250, and the equal positions are merged.
  EXPECT_EQ(rebuild_positions(plan, rows, {100, 250}), (Positions{{0, 0}, {0, 250}}));
  EXPECT_EQ(rebuild_positions(plan, rows, {0, 8003}).back(), (Position{0, 8000}));
}

// A page seen again after a change is seen in the window that it was seen in, but for what its growth pushed down.
TEST(ScanPlan, ARebuildLooksPastTheWindowOnlyAsFarAsThePageGrew) {
  const ScanPlan plan = plan_of(page_of(0, 20'800));
  const Positions rows{{0, 0}, {0, 4000}, {0, 8000}};
  // The same extent, growth of 8 px that is too small to count, and a page that shrank but still
  // reaches past the window.
  for (const double same_or_less : {20'000.0, 20'008.0, 12'000.0}) {
    EXPECT_EQ(rebuild_positions(plan, rows, {0, same_or_less}), rows) << same_or_less;
  }
  EXPECT_EQ(rebuild_positions(plan, rows, {0, 20'300}).back(), (Position{0, 8300}));
  EXPECT_EQ(growth_positions(plan, 8000, 20'300), (Positions{{0, 8300}}));
}

TEST(ScanPlan, AnAxisIsLockedWhenThePageStuckAtTwoPlaces) {
  // Two sideways steps failed here, but both at {0, 0}, which counts as one place. The step added
  // below gets stuck at {0, 400}, and that second place locks the axis.
  std::vector results{step({0, 0}, {0, 0}), step({500, 0}, {0, 0}), step({900, 0}, {0, 0}), step({0, 400}, {0, 400})};
  EXPECT_EQ(detect_locked_axes(results), LockedAxes{});
  results.push_back(step({500, 400}, {0, 400}));
  EXPECT_EQ(detect_locked_axes(results), LockedAxes{.x = true});

  const ScanPlan plan = plan_of(page_of(2000, 1200));
  // The first target is half a pixel from a place reached, so it is covered. On a locked axis the
  // offset asked for counts as well: 505 lies within 5 px of the 500 requested, 506 does not.
  const Positions targets{{0, 400.5}, {505, 0}, {506, 0}};
  EXPECT_EQ(uncovered_positions(plan, results, targets, {}), (Positions{{505, 0}, {506, 0}}));
  EXPECT_EQ(uncovered_positions(plan, results, targets, {.x = true}), (Positions{{506, 0}}));
}

TEST(ScanPlan, ScriptedScrollingIsIneffectiveWhenNoStepGotFar) {
  const ScanPlan plan = plan_of(page_of(0, 5000));
  // Judges a single downward step. Moving 30 of 200 px is too little and 60 is enough, while a
  // step that asked for no movement proves nothing.
  const auto ineffective = [&](double requested, double moved) {
    return programmatic_scroll_ineffective(plan, {}, std::vector{step({0, requested}, {0, moved})});
  };
  EXPECT_TRUE(ineffective(40, 19));
  EXPECT_TRUE(ineffective(200, 30));
  EXPECT_FALSE(ineffective(200, 60));
  EXPECT_FALSE(ineffective(0, 0));
  // The page's own report of an aborted scroll is enough, even with no steps to judge.
  EXPECT_TRUE(programmatic_scroll_ineffective(plan, {{"programmaticScrollAborted", true}}, {}));
}

}  // namespace
}  // namespace galvertine::page_scan
