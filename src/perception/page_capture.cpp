#include "perception/page_capture.h"

#include <cstdint>
#include <utility>

#include "async/combine.h"
#include "async/pool.h"
#include "base/numbers.h"
#include "base/time.h"
#include "page_scan/frames/frame_scan.h"
#include "page_scan/settle_log.h"
#include "page_scan/target_scan.h"
#include "perception/assembly.h"
#include "perception/screenshot.h"
#include "perception/text_indexes.h"

namespace galvertine::perception {
namespace {

using page_bridge::PageHandleBridge;
using page_scan::FrameScanReport;
using page_scan::ScanOptions;
using page_scan::TargetScanResult;

// Before the one scan that follows a navigation race.
constexpr std::uint64_t kLoadWaitMs = 1000;
constexpr std::uint64_t kPauseAfterLoadMs = 50;

Task<Result<TargetScanResult, page_bridge::RawCaptureError>> scan_page(const PageHandleBridge& page,
                                                                       const ScanOptions& options) {
  auto first = co_await page_scan::scan_target(page, options);
  if (first || !first.error().is_navigation_race()) co_return first;

  if (const std::uint64_t wait_ms = options.remaining_budget_ms(kLoadWaitMs); wait_ms > 0) {
    co_await async::ignore_result(page.wait_for_load_state(wait_ms));
  }
  if (const std::uint64_t pause_ms = options.remaining_budget_ms(kPauseAfterLoadMs); pause_ms > 0) {
    co_await async::ignore_result(page.wait_for_timeout(pause_ms));
  }
  co_return co_await page_scan::scan_target(page, options);
}

// What the page's own scan has left for its frames.
ScanOptions frame_options(ScanOptions options, const TargetScanResult& page, base::Duration spent) {
  options.settle_budget_ms = base::saturating_sub(options.settle_budget_ms, base::to_millis(spent));
  options.spend_nodes(page.elements.size());
  return options;
}

Task<std::optional<std::string>> screenshot_if(bool wanted, const PageHandleBridge& page) {
  if (!wanted) co_return std::nullopt;
  co_return co_await take_screenshot(page);
}

}  // namespace

bool PageCapture::is_settled() const {
  return page_scan::reports_stable_settle(signals);
}

Task<Result<PageCapture, page_bridge::CaptureFailure>> capture_page(PageHandleBridge page, ScanOptions options) {
  const base::Instant start = base::now();
  TargetScanResult scan = CO_TRY(co_await scan_page(page, options));
  // An empty list would tell the model that the page is empty.
  if (scan.saw_nothing_in_time) co_return fail(page_bridge::RawCaptureError::out_of_time());
  auto report = co_await page_scan::scan_page_frames(page, frame_options(options, scan, base::elapsed_since(start)));
  std::optional<FrameScanReport> frames;
  if (report) frames = *std::move(report);

  auto assembling = async::run_on_pool([own = std::move(scan), children = std::move(frames)]() mutable {
    return assemble_capture(std::move(own), std::move(children));
  });
  // The picture asks nothing of the assembly, nor the assembly of the page: the pool assembles while it is taken.
  auto [assembled, screenshot] =
      co_await async::join(std::move(assembling), screenshot_if(options.include_screenshot, page));
  PageCapture capture = CO_TRY(std::move(assembled));
  capture.screenshot_data_url = std::move(screenshot);
  if (options.include_text_indexes) {
    TextIndexes indexes = co_await collect_text_indexes(page, capture.elements);
    capture.search_bundle = std::move(indexes.search_bundle);
    capture.page_text_index = std::move(indexes.page_text_index);
  }
  co_return capture;
}

}  // namespace galvertine::perception
