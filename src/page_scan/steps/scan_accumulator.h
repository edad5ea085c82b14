// What the scan of one document has gathered so far, and how the collector's answer for one position is added to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result.h"
#include "base/string_map.h"
#include "json/value.h"
#include "json/view.h"
#include "page_bridge/capture_errors.h"
#include "page_scan/scan_plan.h"

namespace galvertine::page_scan {

template <class T>
using ScanResult = Result<T, page_bridge::RawCaptureError>;

// Where one scroll step left the page.
struct HostScrollState {
  bool scroll_ok = false;
  double actual_x = 0;
  double actual_y = 0;
  std::uint64_t attempts = 0;
  double settle_ms = 0;
};

// What the host did at a position before the collector ran there.
struct HostStep {
  HostScrollState scroll;
  std::uint64_t render_wait_ms = 0;
  std::uint64_t settle_wait_ms = 0;
};

// What the collector has seen. An authoritative rebuild starts this over, and nothing else.
struct Findings {
  std::string url;
  json::Array elements;
  // In order of first sight, as the collector wants them back.
  json::Array seen_paths;
  base::StringSet seen_path_set;
  // How many of them the page keeps for its collector, as far as the host knows: those it sent and those the collector
  // answered with. The page forgets them when the scan starts over, as the host does.
  std::size_t seen_paths_in_page = 0;
  json::Array position_results;
};

struct ScanCounters {
  std::uint64_t rescans = 0;
  std::uint64_t page_growth_positions = 0;
  std::uint64_t trusted_wheel_positions = 0;
  std::uint64_t trusted_wheel_target_misses = 0;
  std::uint64_t unresolved_positions = 0;
  std::uint64_t programmatic_scroll_resume_positions = 0;
  std::uint64_t authoritative_rebuilds = 0;
  std::uint64_t authoritative_rebuilds_reasserted = 0;
};

struct ScanAccumulator {
  Findings findings;
  ScanCounters counters;
  // The collector's "_phase" records, summed.
  json::Object phase_totals;
  // The largest extent that the page has had, and the last row that was scanned.
  double max_scroll_y = 0;
  double window_end_y = 0;
  bool deadline_reached = false;
  // The collector leaves it to the host to follow up on positions that it could not reach.
  bool server_perception_only = false;

  // Nothing is added when the answer is malformed.
  ScanResult<void> add_position(json::Value collector_answer, const HostStep& step);
  // Gives the records that `resized` names [{path, discoveryScrollX, discoveryScrollY, width, height}], each made with
  // the window alone scrolled, the size that their nodes have as the scan ends.
  void resize_records(json::View resized);
  void extend_window(const Positions& scanned);

  // For results_since().
  std::size_t mark() const { return findings.position_results.size(); }
  StepResults results_since(std::size_t mark) const;
};

}  // namespace galvertine::page_scan
