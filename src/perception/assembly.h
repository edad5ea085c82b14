// Makes one capture of the scans of a page and of its frames. Pure, and on a large page slow: it belongs on the pool.
#pragma once

#include <optional>

#include "page_scan/frames/frame_scan.h"
#include "page_scan/snapshot/snapshot.h"
#include "page_scan/target_scan.h"
#include "perception/page_capture.h"

namespace galvertine::perception {

// All but the screenshot and the text indexes. `frames` is empty when the frame scan failed. A frame whose snapshot is
// malformed or has no place in the page's is dropped; one that is too large fails the capture.
page_scan::SnapshotResult<PageCapture> assemble_capture(page_scan::TargetScanResult page,
                                                        std::optional<page_scan::FrameScanReport> frames);

}  // namespace galvertine::perception
