// Where a scan scrolls to, and what it concludes from where the page really went. Nothing here touches the page.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/value.h"
#include "page_bridge/host_settlement.h"
#include "page_scan/scan_options.h"

namespace galvertine::page_scan {

// Offsets and extents are in CSS pixels.
using Position = page_bridge::ScrollPosition;
using Positions = std::vector<Position>;

// How far two offsets may be apart for the page to count as being in the same place.
inline constexpr double kScrollTolerancePx = 5;

struct PageGeometry {
  double inner_width = 0;
  double inner_height = 0;
  double document_scroll_width = 0;
  double document_scroll_height = 0;
  double body_scroll_width = 0;
  double body_scroll_height = 0;
  double current_x = 0;
  double current_y = 0;
  // The body scrolls, not the window.
  bool use_body_scroll = false;
  // How far the page really lets itself be scrolled sideways.
  std::optional<double> effective_max_scroll_x;
  std::string url;
};

struct ScanPlan {
  PageGeometry geometry;
  // Row by row.
  Positions positions;
  double scan_max_x = 0;
  // The page's vertical extent, and the window of it that is scanned.
  double max_y = 0;
  double start_y = 0;
  double end_y = 0;

  bool started_scrolled() const { return start_y > kScrollTolerancePx; }
  bool truncated() const { return max_y > end_y + kScrollTolerancePx; }
};

ScanPlan plan_scan_positions(PageGeometry geometry, const ScanOptions& options);

// The planned positions that take vertical scrolling to reach.
Positions off_start_row(const ScanPlan& plan);
// The positions at which to see what a page has added below a window that ends at `window_end_y`.
Positions growth_positions(const ScanPlan& plan, double window_end_y, double new_max_y);
// `positions` within the page's new extent, less those that then coincide.
Positions clamp_positions(const ScanPlan& plan, const Positions& positions, Position new_max);
// The same, and the row that shows the window's last content again where the page has grown since the plan and pushed
// it down. Nothing further: a page seen again is seen in the window that it was seen in.
Positions rebuild_positions(const ScanPlan& plan, const Positions& positions, Position new_max);
// Appends the positions that are not there yet.
void merge_positions(Positions& positions, const Positions& added);

// The collector's per-position results: {x, y, scrollOk, actualX, actualY, ...}.
using StepResults = std::span<const json::Value>;

// The axes on which scripted scrolling did not get the page anywhere new.
struct LockedAxes {
  bool x = false;
  bool y = false;

  bool operator==(const LockedAxes&) const = default;
};

LockedAxes detect_locked_axes(StepResults results);
bool programmatic_scroll_ineffective(const ScanPlan& plan, const json::Object& phase_totals, StepResults results);
// The targets at which no successful step stood. On a locked axis it is enough that half a viewport overlaps.
Positions uncovered_positions(const ScanPlan& plan, StepResults results, const Positions& targets, LockedAxes locked);

}  // namespace galvertine::page_scan
