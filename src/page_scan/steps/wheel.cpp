#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numbers.h"
#include "browser_assets/page_scripts.h"
#include "json/record.h"
#include "json/view.h"
#include "page_scan/steps/document_scan.h"

namespace galvertine::page_scan {
namespace {

using browser_assets::page_script_bundle;
using page_bridge::PageBridge;

// A shorter distance is not worth scrolling.
constexpr double kMinScrollPx = 2;
constexpr double kMaxWheelStepPx = 600;
constexpr double kRestoreOvershootPx = 100;
constexpr std::uint64_t kWheelPauseMs = 20;
// How long smooth scrolling may take to come to rest.
constexpr std::uint64_t kWheelSettleMs = 900;

constexpr auto kScrollState =
    json::lenient_record<Position>("ScrollState", json::field("x", &Position::x), json::field("y", &Position::y));

ScanTask<Position> read_scroll_state(const PageBridge& page, std::uint64_t settle_ms = 0,
                                     std::optional<bool> capture_lock = std::nullopt) {
  return evaluate_record<Position>(page, page_script_bundle().capture_lock_settle_script,
                                   {{"captureLock", json::value_or_null(capture_lock)}, {"settleMs", settle_ms}},
                                   kScrollState, "scroll state");
}

// The capture lock swallows wheel events, so it is lifted for `wheeling`, and set again however that ends.
template <class T>
ScanTask<T> while_unlocked(const PageBridge& page, ScanTask<T> wheeling) {
  CO_TRY(co_await read_scroll_state(page, 0, false));
  ScanResult<T> outcome = co_await std::move(wheeling);
  const auto locked = co_await read_scroll_state(page, 0, true);
  if (outcome) CO_TRY(locked);
  co_return outcome;
}

constexpr auto kWheelPoint =
    json::lenient_record<Position>("WheelPoint", json::field("x", &Position::x), json::field("y", &Position::y));

// Turns the wheel where it scrolls the document itself: at the viewport's centre, unless a pane that scrolls or a
// frame stands there, which would take the wheel and leave the document where it is. The point is sought anew at each
// turn, since the document's scrolling moves what stands under the pointer.
ScanTask<void> wheel_document(const DocumentScan& scan, double delta_y) {
  const Position point = CO_TRY(co_await evaluate_record<Position>(scan.page, page_script_bundle().wheel_point_script,
                                                                   json::Object(), kWheelPoint, "wheel point"));
  CO_TRY(co_await scan.page.mouse_move({point.x, point.y}));
  CO_TRY(co_await scan.page.mouse_wheel(0, delta_y));
  co_return {};
}

struct WheelSteps {
  std::uint64_t count = 0;
  double delta_y = 0;
};

WheelSteps split_into_steps(double distance) {
  if (std::abs(distance) <= kMinScrollPx) return {};
  const double count = std::ceil(std::abs(distance) / kMaxWheelStepPx);
  return {base::saturating_cast<std::uint64_t>(count), distance / count};
}

// Answers where the page came to rest.
ScanTask<Position> wheel_to_row(DocumentScan& scan, double y) {
  const Position start = CO_TRY(co_await read_scroll_state(scan.page));
  const WheelSteps steps = split_into_steps(y - start.y);
  for (std::uint64_t step = 0; step < steps.count && !scan.options.limit_reached(); ++step) {
    CO_TRY(co_await wheel_document(scan, steps.delta_y));
    CO_TRY(co_await pause(scan, kWheelPauseMs));
  }
  co_return co_await read_scroll_state(scan.page, scan.options.remaining_budget_ms(kWheelSettleMs));
}

ScanTask<void> scan_by_wheel(DocumentScan& scan, Position target) {
  CO_TRY(co_await trace_next_step(scan));
  const Position current = CO_TRY(co_await read_scroll_state(scan.page));
  if (std::abs(current.x - target.x) > kMinScrollPx) {
    json::Object column{{"x", target.x}, {"y", current.y}, {"useBodyScroll", false}};
    CO_TRY(co_await scan.page.evaluate(page_script_bundle().scroll_restore_script, std::move(column)));
  }
  const Position settled = CO_TRY(co_await while_unlocked(scan.page, wheel_to_row(scan, target.y)));

  ScanCounters& counters = scan.gathered.counters;
  if (std::max(std::abs(settled.x - target.x), std::abs(settled.y - target.y)) > kScrollTolerancePx) {
    ++counters.trusted_wheel_target_misses;
  }
  const std::size_t mark = scan.gathered.mark();
  CO_TRY(co_await host_scan_loop(scan, {settled}, Scrolling::None));
  const StepResults results = scan.gathered.results_since(mark);
  if (!results.empty() && json::View(results.back())["scrollOk"].is_true()) ++counters.trusted_wheel_positions;
  co_return {};
}

// Answers whether the page is back where it was.
ScanTask<bool> restore_by_script(const DocumentScan& scan) {
  const PageGeometry& origin = scan.plan.geometry;
  json::Object request{{"x", origin.current_x},
                       {"y", origin.current_y},
                       {"useBodyScroll", origin.use_body_scroll},
                       {"hostManaged", true}};
  const json::Value answer =
      CO_TRY(co_await scan.page.evaluate(page_script_bundle().scroll_restore_script, std::move(request)));
  co_return json::View(answer).is_true() || json::View(answer)["ok"].is_true();
}

// Goes by way of the top, the one place that a wheel reaches exactly.
ScanTask<void> restore_by_wheel(const DocumentScan& scan) {
  const PageGeometry& origin = scan.plan.geometry;
  const Position start = CO_TRY(co_await read_scroll_state(scan.page));
  const double beyond_top = std::abs(start.y) + scan.plan.max_y + origin.inner_height + kRestoreOvershootPx;
  CO_TRY(co_await wheel_document(scan, -beyond_top));
  const WheelSteps steps = split_into_steps(std::max(origin.current_y, 0.0));
  for (std::uint64_t step = 0; step < steps.count; ++step) CO_TRY(co_await wheel_document(scan, steps.delta_y));
  CO_TRY(co_await read_scroll_state(scan.page, kWheelSettleMs));

  const bool restored = CO_TRY(co_await restore_by_script(scan));
  if (!restored) co_return fail(page_bridge::RawCaptureError::invalid_answer("scroll restoration"));
  co_return {};
}

}  // namespace

ScanTask<Positions> trusted_wheel_settle(DocumentScan& scan, const Positions& targets) {
  if (targets.empty()) co_return Positions();
  const std::size_t mark = scan.gathered.mark();
  for (const Position target : targets) {
    if (scan.options.limit_reached()) break;
    CO_TRY(co_await scan_by_wheel(scan, target));
  }
  co_return scan.uncovered_since(mark, targets);
}

ScanTask<std::uint64_t> wheel_pass(DocumentScan& scan, const Positions& targets) {
  Positions uncovered = CO_TRY(co_await trusted_wheel_settle(scan, targets));
  co_return co_await rescan_uncovered(scan, std::move(uncovered));
}

ScanTask<void> restore_scroll(DocumentScan& scan) {
  const bool restored = CO_TRY(co_await restore_by_script(scan));
  // A wheel does not move a body that scrolls.
  if (restored || scan.plan.geometry.use_body_scroll) co_return {};
  co_return co_await while_unlocked(scan.page, restore_by_wheel(scan));
}

}  // namespace galvertine::page_scan
