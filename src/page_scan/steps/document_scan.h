// The scan of one document, between the moment it has a plan and its last step, and the steps that make it up.
//
// The steps run one at a time, each with one request outstanding. A step that fails keeps what was gathered before.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "async/task.h"
#include "json/read.h"
#include "page_bridge/page_bridge.h"
#include "page_scan/scan_options.h"
#include "page_scan/scan_plan.h"
#include "page_scan/settle_log.h"
#include "page_scan/steps/scan_accumulator.h"

namespace galvertine::page_scan {

template <class T>
using ScanTask = Task<ScanResult<T>>;

struct DocumentScan {
  const page_bridge::PageBridge& page;
  const ScanOptions& options;
  const ScanPlan plan;

  ScanAccumulator gathered{.max_scroll_y = plan.max_y, .window_end_y = plan.end_y};
  SettleLog settles{options};
  // The planned positions, and those added as the page grew.
  Positions positions = plan.positions;
  // What the first pass has shown about how this page can be scrolled.
  LockedAxes locked;
  bool use_wheel = false;
  bool scroll_restored = false;

  // The `targets` that no step since `mark` has covered.
  Positions uncovered_since(std::size_t mark, const Positions& targets) const {
    return uncovered_positions(plan, gathered.results_since(mark), targets, locked);
  }
};

// Runs a page script and reads its answer, which a failure calls `label`.
template <class T, class Reader>
ScanTask<T> evaluate_record(const page_bridge::PageBridge& page, std::string_view script, json::Object argument,
                            const Reader& reader, std::string_view label) {
  auto record = json::read<T>(CO_TRY(co_await page.evaluate(script, std::move(argument))), reader);
  if (!record) co_return fail(page_bridge::RawCaptureError::invalid_answer(label));
  co_return *std::move(record);
}

// scan_loop.cpp

enum class Scrolling { ByScript, None };

// Visits the positions in order and collects the elements at each, until the deadline's reserve is reached. The
// collector gives up on a page that springs back to `reversion_anchor_y`.
ScanTask<void> host_scan_loop(DocumentScan& scan, const Positions& positions, Scrolling scrolling = Scrolling::ByScript,
                              std::optional<double> reversion_anchor_y = std::nullopt);
// How the planned positions are reached under these options.
Scrolling planned_scrolling(const ScanOptions& options);
// Visits by script the positions that a wheel pass has left uncovered. Answers how many are uncovered still.
ScanTask<std::uint64_t> rescan_uncovered(DocumentScan& scan, Positions uncovered);

// The parser attaches the shadow roots that markup declares without `attachShadow`, so the page's registry lacks them,
// the closed ones reachable no other way, until the browser hands them over. The page says when that may be: until its
// markup is parsed, and after markup that declares roots has been parsed into it since, as a list that renders such
// components as it scrolls does.
ScanTask<void> adopt_declared_shadow_roots(const page_bridge::PageBridge& page);
// Opens a trace before a step that moves the page, if the scan settles at all.
ScanTask<void> trace_next_step(DocumentScan& scan);
// Answers how many milliseconds the wait took.
ScanTask<std::uint64_t> settle_scan_boundary(DocumentScan& scan, page_bridge::SettleRequest request);
// Lets the page run for that long, or until the deadline's reserve. Answers the length of the pause.
ScanTask<std::uint64_t> pause(DocumentScan& scan, std::uint64_t milliseconds);

// wheel.cpp

// Visits the targets by real mouse-wheel input, for a page that does not follow scripts. Answers those left uncovered.
ScanTask<Positions> trusted_wheel_settle(DocumentScan& scan, const Positions& targets);
// The same, followed by rescan_uncovered().
ScanTask<std::uint64_t> wheel_pass(DocumentScan& scan, const Positions& targets);
// Puts the page back where the scan found it, by wheel if need be.
ScanTask<void> restore_scroll(DocumentScan& scan);

// follow_up.cpp

// After the first pass: scans by wheel where scripts failed, then what the page has added, then again if it changed.
ScanTask<void> run_follow_up_passes(DocumentScan& scan);
// Closes a scan that settles: restores the page and waits for it once more. If the document changed under the scan, it
// is scanned anew, once; a change that remains is reported in the settle log.
ScanTask<void> authoritative_rebuild(DocumentScan& scan);

}  // namespace galvertine::page_scan
