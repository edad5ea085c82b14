// Finds and scans a page's cross-origin frames. Its other frames are seen by the scan of the document that holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/plane_map.h"
#include "base/point.h"
#include "json/view.h"
#include "page_bridge/page_bridge.h"
#include "page_scan/scan_options.h"
#include "page_scan/target_scan.h"

namespace galvertine::page_scan {

struct FrameCapture {
  std::string frame_path;
  TargetScanResult scan;
  // Where the frame's content, the origin of its viewport, lies in the page's viewport.
  base::Point offset;
  // How the owner element shows the frame's viewport, through its border and padding and all that holds it as the
  // browser lays it out, with the map's origin taken from the corner of the owner's box.
  base::PlaneMap content_map;
};

struct FrameScanReport {
  // A frame comes after the frame that holds it.
  std::vector<FrameCapture> frames;
  // "operation-deadline" or "capture-timeout". Nothing else is then reported, not even of frames already scanned.
  std::optional<std::string_view> stop_reason;
  std::uint64_t observed_frame_count = 0;
  // Those that went away while they were being located.
  std::uint64_t detached_frame_count = 0;
  bool coverage_complete = true;
};

// A frame's content map as the page scripts write it, {x, y, xAxis: {x, y}, yAxis: {x, y}, perspective: {x, y}}, the
// last left out by a map without perspective. Nothing unless every number is there and finite.
std::optional<base::PlaneMap> read_content_map(json::View map);
// The same map in the form that `read_content_map` reads.
json::Object content_map_record(const base::PlaneMap& map);

// The frames share the settle budget and the `max_nodes` of `options`. A frame that cannot be located or scanned makes
// the coverage incomplete, and is no failure.
page_bridge::PageTask<FrameScanReport> scan_page_frames(const page_bridge::PageHandleBridge& page,
                                                        const ScanOptions& options);

}  // namespace galvertine::page_scan
