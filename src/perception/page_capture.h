// One whole view of a page for the agent: below the fold, inside scrollers, shadow roots and cross-origin frames.
//
// The page is left as it was found. Destroying the task abandons the capture and still unlocks the page. A child frame
// that cannot be read, a screenshot or a text index never fails the capture: it is left out. A capture whose deadline
// came before it could scan any part of the page fails, and says that it ran out of time.
#pragma once

#include <optional>
#include <string>

#include "async/task.h"
#include "base/shared_text.h"
#include "json/value.h"
#include "page_bridge/capture_errors.h"
#include "page_bridge/page_bridge.h"
#include "page_scan/scan_options.h"

namespace galvertine::perception {

// The JSON members are in the form in which the decision service reads them.
struct PageCapture {
  std::string url;
  // The page's own elements, then those of its child frames in page coordinates.
  json::Array elements;
  // The text of the keyed snapshot, a JSON object whose "pathToKey" names exactly the paths of `elements`.
  base::SharedText snapshot;
  // {flat, sources, ownerNames, neighborLabels}
  std::optional<json::Object> search_bundle;
  // Never empty.
  std::optional<json::Array> page_text_index;
  // Tells the model that the page goes on above or below what was scanned.
  std::optional<std::string> page_context_block;
  // "data:image/jpeg;base64,..."
  std::optional<std::string> screenshot_data_url;
  // The host's record of how the capture went: phase totals, counters, "hostSettle", "oopifCapture" and
  // "snapshotTransport".
  json::Object signals;

  // Whether the page came to rest at every step and nothing, in it or in a frame, can have gone unseen.
  bool is_settled() const;
};

Task<Result<PageCapture, page_bridge::CaptureFailure>> capture_page(page_bridge::PageHandleBridge page,
                                                                    page_scan::ScanOptions options);

}  // namespace galvertine::perception
