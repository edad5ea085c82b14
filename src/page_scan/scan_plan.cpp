/*
 * Plans the positions that a scan scrolls to and judges from the results of its steps how well
 * that went. The plan is a grid in a window that begins at the page's current row. When the page
 * changes size, positions are clamped, rebuilt or added against the same plan, and near duplicates
 * fall away. The step results tell which positions were reached, whether an axis is locked and
 * which targets remain uncovered.
 */
#include "page_scan/scan_plan.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "json/view.h"

namespace galvertine::page_scan {
namespace {

constexpr double kWindowHeightPx = 8000;
constexpr double kMinStridePx = 100;
// Far beyond any real page. The extents are the page's own word, and one that lies must not exhaust the memory.
constexpr std::size_t kMaxStopsPerAxis = 256;
constexpr double kSamePositionPx = 1;
constexpr double kMinGrowthPx = 10;
// A scroll that covers less than both of these did not work.
constexpr double kMinMovedShare = 0.25;
constexpr double kMinMovedPx = 20;
constexpr std::size_t kStuckPointsForLock = 2;

bool is_near(Position one, Position other, double tolerance) {
  return std::abs(one.x - other.x) <= tolerance && std::abs(one.y - other.y) <= tolerance;
}

bool holds_near(const Positions& positions, Position wanted, double tolerance) {
  return std::ranges::any_of(positions, [&](Position held) { return is_near(held, wanted, tolerance); });
}

void add_unless_near(Positions& positions, Position added, double tolerance) {
  if (!holds_near(positions, added, tolerance)) positions.push_back(added);
}

// Offsets half a viewport apart, the last of them `to` itself.
std::vector<double> stops_between(double from, double to, double viewport) {
  // From 0 to 1000 with a viewport of 800 the stops are 0, 400, 800 and 1000. If `from` is not
  // below `to`, `to` is the single stop. The least stride keeps the loop advancing even for a
  // viewport of zero.
  const double stride = std::max(viewport / 2, kMinStridePx);
  std::vector<double> stops;
  for (double stop = from; stop < to && stops.size() < kMaxStopsPerAxis; stop += stride) stops.push_back(stop);
  stops.push_back(to);
  return stops;
}

// What a long page adds pushes the window's last content down by as much: the row that shows it again, if the page
// grew. Beyond that, a scan that looked past its window would see what the plan leaves out, and a page seen again
// after a change would be perceived further down than one seen once.
std::optional<double> pushed_row(const ScanPlan& plan, double new_max_y) {
  if (!plan.truncated()) return std::nullopt;
  // With `end_y` 8000, `max_y` 10000 and a new maximum of 10600 the row is 8600; growth of 10 px
  // or less gives none.
  const double row = std::min(new_max_y, plan.end_y + (new_max_y - plan.max_y));
  return row > plan.end_y + kMinGrowthPx ? std::optional(row) : std::nullopt;
}

bool is_off_start_row(const ScanPlan& plan, double y) {
  return std::abs(y - plan.start_y) > kScrollTolerancePx;
}

std::optional<Position> read_position(json::View result, std::string_view x_key, std::string_view y_key) {
  const auto x = result[x_key].number();
  const auto y = result[y_key].number();
  if (!x || !y) return std::nullopt;
  return Position{*x, *y};
}

Positions reached_positions(StepResults results) {
  Positions reached;
  for (const json::View result : results) {
    const auto position = read_position(result, "x", "y");
    // Takes the position asked for, not the one measured, and counts a step without `scrollOk` as
    // not reached.
    if (position && result["scrollOk"].is_true()) reached.push_back(*position);
  }
  return reached;
}

}  // namespace

ScanPlan plan_scan_positions(PageGeometry geometry, const ScanOptions& options) {
  ScanPlan plan{.geometry = std::move(geometry)};
  const PageGeometry& page = plan.geometry;
  const double max_x = std::max(std::max(page.document_scroll_width, page.body_scroll_width) - page.inner_width, 0.0);
  plan.max_y = std::max(std::max(page.document_scroll_height, page.body_scroll_height) - page.inner_height, 0.0);
  // The page's effective limit can narrow the horizontal range but not widen it.
  plan.scan_max_x = std::clamp(page.effective_max_scroll_x.value_or(max_x), 0.0, max_x);
  plan.start_y = std::clamp(page.current_y, 0.0, plan.max_y);

  if (options.disable_live_localization) {
    plan.end_y = plan.start_y;
    plan.positions = {{page.current_x, page.current_y}};
    return plan;
  }
  plan.end_y = std::min(plan.max_y, plan.start_y + kWindowHeightPx);
  const std::vector<double> columns = stops_between(0, plan.scan_max_x, page.inner_width);
  for (const double y : stops_between(plan.start_y, plan.end_y, page.inner_height)) {
    for (const double x : columns) plan.positions.push_back({x, y});
  }
  return plan;
}

Positions off_start_row(const ScanPlan& plan) {
  Positions positions = plan.positions;
  std::erase_if(positions, [&](Position position) { return !is_off_start_row(plan, position.y); });
  return positions;
}

Positions growth_positions(const ScanPlan& plan, double window_end_y, double new_max_y) {
  Positions growth;
  // The window stays tied to the start row, so growth can't stretch it. With the start at 0, a
  // window that ended at 3000 and a page that now reaches 4000, a viewport of 1000 adds the rows
  // 3000, 3500 and 4000.
  const double last_row = std::min(new_max_y, plan.start_y + kWindowHeightPx);
  if (last_row > window_end_y + kMinGrowthPx) {
    for (const double y : stops_between(window_end_y, last_row, plan.geometry.inner_height)) growth.push_back({0, y});
  }
  if (const auto row = pushed_row(plan, new_max_y)) merge_positions(growth, {{0, *row}});
  return growth;
}

Positions clamp_positions(const ScanPlan& plan, const Positions& positions, Position new_max) {
  const Position limit{std::clamp(new_max.x, 0.0, plan.scan_max_x), std::max(new_max.y, 0.0)};
  Positions clamped;
  for (const auto [x, y] : positions) {
    // Shrinking can bring positions together: rows 1000, 1500 and 2000 under a new maximum of 1200
    // become 1000 and 1200. Across, the plan's own limit still holds for a page that has become
    // wider.
    add_unless_near(clamped, {std::clamp(x, 0.0, limit.x), std::clamp(y, 0.0, limit.y)}, kSamePositionPx);
  }
  return clamped;
}

Positions rebuild_positions(const ScanPlan& plan, const Positions& positions, Position new_max) {
  Positions rebuilt = clamp_positions(plan, positions, new_max);
  // A window of a single row, as `disable_live_localization` plans it, must not gain a row to
  // scroll to.
  if (plan.end_y <= plan.start_y + kScrollTolerancePx) return rebuilt;
  if (const auto row = pushed_row(plan, new_max.y)) merge_positions(rebuilt, {{0, *row}});
  return rebuilt;
}

void merge_positions(Positions& positions, const Positions& added) {
  for (const Position position : added) add_unless_near(positions, position, kSamePositionPx);
}

LockedAxes detect_locked_axes(StepResults results) {
  const Positions reached = reached_positions(results);
  Positions stuck_on_x;
  Positions stuck_on_y;
  for (const json::View result : results) {
    const auto wanted = read_position(result, "x", "y");
    const auto actual = read_position(result, "actualX", "actualY");
    if (result["scrollOk"].boolean() != false || !wanted || !actual) continue;
    if (!holds_near(reached, *actual, kScrollTolerancePx)) continue;
    const bool missed_x = std::abs(wanted->x - actual->x) > kScrollTolerancePx;
    const bool missed_y = std::abs(wanted->y - actual->y) > kScrollTolerancePx;
    // A miss on both axes is not held against either one. Failures at (300, 0) and (300, 500) that
    // ended at the reached points (0, 0) and (0, 500) lock x, given a tolerance below 300. Points
    // near one another are kept once, so repeated failures at one place do not add up to a lock.
    if (missed_x != missed_y) add_unless_near(missed_x ? stuck_on_x : stuck_on_y, *actual, kScrollTolerancePx);
  }
  return {.x = stuck_on_x.size() >= kStuckPointsForLock, .y = stuck_on_y.size() >= kStuckPointsForLock};
}

bool programmatic_scroll_ineffective(const ScanPlan& plan, const json::Object& phase_totals, StepResults results) {
  // Where the page scrolls its body, or can move by no more than half a viewport, the steps are
  // not taken as evidence.
  if (plan.geometry.use_body_scroll || plan.max_y <= plan.geometry.inner_height / 2) return false;
  if (plan.positions.size() < 2) return false;
  if (json::member(phase_totals, "programmaticScrollAborted").is_true()) return true;

  bool tried = false;
  for (const json::View result : results) {
    const auto y = result["y"].number();
    if (!y || !is_off_start_row(plan, *y)) continue;
    const double requested = std::abs(*y - plan.start_y);
    // A step without a measured row counts as not moved. Asked to go 1000 px, a step must move
    // 250; asked for 40, the floor of 20 applies. One step that moves enough settles the question.
    const double moved = std::abs(result["actualY"].number().value_or(plan.start_y) - plan.start_y);
    if (moved >= std::max(kMinMovedShare * requested, kMinMovedPx)) return false;
    tried = true;
  }
  return tried;
}

Positions uncovered_positions(const ScanPlan& plan, StepResults results, const Positions& targets, LockedAxes locked) {
  // On a locked axis a reached position covers targets up to about half a viewport away: with a
  // width of 1200, one at x 0 covers a target at x 500 in the same row. Otherwise targets that the
  // axis can't scroll to would stay uncovered however often they were tried.
  const double reach_x = locked.x ? plan.geometry.inner_width / 2 + kScrollTolerancePx : kSamePositionPx;
  const double reach_y = locked.y ? plan.geometry.inner_height / 2 + kScrollTolerancePx : kSamePositionPx;
  const Positions reached = reached_positions(results);
  Positions uncovered = targets;
  std::erase_if(uncovered, [&](Position target) {
    return std::ranges::any_of(reached, [&](Position stood) {
      return std::abs(stood.x - target.x) <= reach_x && std::abs(stood.y - target.y) <= reach_y;
    });
  });
  return uncovered;
}

}  // namespace galvertine::page_scan
