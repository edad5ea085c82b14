// The scan of one document, the page's own or a frame's: scrolls through it, collects its elements, and puts it back.
#pragma once

#include <string>
#include <vector>

#include "async/task.h"
#include "base/point.h"
#include "base/result.h"
#include "json/value.h"
#include "page_bridge/page_bridge.h"
#include "page_scan/scan_options.h"

namespace galvertine::page_scan {

// How the scan saw the document: through a viewport of `size`, scrolled to each of `scrolls` in turn, and left where
// it found it, at `resting`.
struct ScanView {
  base::Point size;
  base::Point resting;
  std::vector<base::Point> scrolls;
};

struct TargetScanResult {
  std::string url;
  json::Array elements;
  // For decode_scan_payload().
  json::Value finalize_answer;
  // How the scan went: phase totals, counters and the settle summary.
  json::Object host_record;
  ScanView view;
  // Whether the document goes on above, and below, what was scanned.
  bool started_scrolled = false;
  bool scroll_incomplete = false;
  // The scan scanned no position before its time ran out (whether or not the road it took said so): it has seen
  // nothing.
  bool saw_nothing_in_time = false;
};

// While this runs the document swallows key, wheel and scroll events. That ends however the scan does, even when the
// task is destroyed; only then is the scroll position not restored.
Task<Result<TargetScanResult, page_bridge::RawCaptureError>> scan_target(const page_bridge::PageBridge& page,
                                                                         const ScanOptions& options);

}  // namespace galvertine::page_scan
