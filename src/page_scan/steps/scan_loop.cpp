#include <algorithm>
#include <cstddef>
#include <utility>

#include "browser_assets/page_scripts.h"
#include "json/record.h"
#include "logging/log.h"
#include "page_scan/steps/document_scan.h"

namespace galvertine::page_scan {
namespace {

using browser_assets::page_script_bundle;
using json::field;

constexpr std::string_view kLogTarget = "galvertine_runtime::page_scan";
// Two frames.
constexpr std::uint64_t kRenderWaitMs = 32;
// What the collector falls back on in a document without the selector bootstrap.
constexpr std::string_view kMissingSelectorFunction = "()=>{throw new Error('SELECTOR_BOOTSTRAP is not installed')}";

// clang-format off
constexpr auto kHostScrollState = json::lenient_record<HostScrollState>("HostScrollState",
    field("scrollOk", &HostScrollState::scroll_ok),
    field("actualX",  &HostScrollState::actual_x),
    field("actualY",  &HostScrollState::actual_y),
    field("attempts", &HostScrollState::attempts),
    field("settleMs", &HostScrollState::settle_ms));
// clang-format on

ScanTask<HostStep> go_to(DocumentScan& scan, Position position, Scrolling scrolling) {
  CO_TRY(co_await trace_next_step(scan));
  json::Object request{{"x", position.x},
                       {"y", position.y},
                       {"useBodyScroll", scan.plan.geometry.use_body_scroll},
                       {"dispatchScroll", scrolling == Scrolling::ByScript}};
  HostStep step;
  step.scroll = CO_TRY(co_await evaluate_record<HostScrollState>(
      scan.page, page_script_bundle().scroll_step_script, std::move(request), kHostScrollState, "host scroll state"));
  if (step.scroll.attempts > 0) step.render_wait_ms = CO_TRY(co_await pause(scan, kRenderWaitMs));
  if (scan.options.settle_each_position) {
    step.settle_wait_ms = CO_TRY(co_await settle_scan_boundary(scan, scan.settles.request_after_scroll(position)));
  }
  co_return step;
}

// The paths that the collector has not been given yet, from the first one that the page does not keep.
json::Array seen_paths_from_first(const Findings& findings, std::size_t first) {
  const json::Array& paths = findings.seen_paths;
  return json::Array(paths.begin() + static_cast<std::ptrdiff_t>(std::min(first, paths.size())), paths.end());
}

// The collector could walk several positions itself. It gets one, and does not scroll, so that every step is bounded by
// the host's deadline and watched by page settlement. Of the paths seen so far it gets those that the page does not
// keep, or all of them when `seen_paths_from` is 0, and the window's scroll where the page rests, which the scan puts
// back at its end.
json::Object collector_request(const DocumentScan& scan, Position position, std::optional<double> reversion_anchor_y,
                               std::size_t seen_paths_from) {
  json::Array positions;
  positions.push_back(json::Object{{"x", position.x}, {"y", position.y}});
  return {
      {"positions", std::move(positions)},
      {"useBodyScroll", scan.plan.geometry.use_body_scroll},
      {"maxNodes", scan.options.max_nodes},
      {"selectorFnCode", kMissingSelectorFunction},
      {"actionableOnly", false},
      {"skipVerdict", true},
      {"includeCoordinates", scan.options.include_coordinates},
      {"includeOuterHTML", scan.options.include_outer_html},
      {"seenPathsFrom", seen_paths_from},
      {"seenPathsAdded", seen_paths_from_first(scan.gathered.findings, seen_paths_from)},
      {"gridStep", scan.options.grid_step},
      {"deadlineMs", json::value_or_null(scan.options.deadline_epoch_ms)},
      {"reversionAbortAnchorY", json::value_or_null(reversion_anchor_y)},
      {"dispatchScroll", false},
      {"windowRest", json::Object{{"x", scan.plan.geometry.current_x}, {"y", scan.plan.geometry.current_y}}},
  };
}

// A page that no longer keeps the paths that the host counts on, as after an answer that the host gave up on, asks for
// all of them.
ScanTask<json::Value> collect_at(DocumentScan& scan, Position position, std::optional<double> reversion_anchor_y) {
  const std::string_view script = page_script_bundle().unified_collector_script;
  const std::size_t in_page = scan.gathered.findings.seen_paths_in_page;
  json::Value answer =
      CO_TRY(co_await scan.page.evaluate(script, collector_request(scan, position, reversion_anchor_y, in_page)));
  if (in_page == 0 || !json::View(answer)["seenPathsUnknown"].is_true()) co_return answer;
  co_return co_await scan.page.evaluate(script, collector_request(scan, position, reversion_anchor_y, 0));
}

}  // namespace

ScanTask<void> host_scan_loop(DocumentScan& scan, const Positions& positions, Scrolling scrolling,
                              std::optional<double> reversion_anchor_y) {
  for (const Position position : positions) {
    if (scan.options.limit_reached()) {
      scan.gathered.deadline_reached = true;
      break;
    }
    const HostStep step = CO_TRY(co_await go_to(scan, position, scrolling));
    CO_TRY(co_await adopt_declared_shadow_roots(scan.page));
    json::Value answer = CO_TRY(co_await collect_at(scan, position, reversion_anchor_y));
    CO_TRY(scan.gathered.add_position(std::move(answer), step));
    if (scan.gathered.deadline_reached) break;
  }
  co_return {};
}

Scrolling planned_scrolling(const ScanOptions& options) {
  return options.disable_live_localization ? Scrolling::None : Scrolling::ByScript;
}

ScanTask<std::uint64_t> rescan_uncovered(DocumentScan& scan, Positions uncovered) {
  ScanCounters& counters = scan.gathered.counters;
  if (!scan.options.deadline_reached()) {
    const std::size_t mark = scan.gathered.mark();
    CO_TRY(co_await host_scan_loop(scan, uncovered));
    counters.programmatic_scroll_resume_positions += scan.gathered.results_since(mark).size();
    uncovered = scan.uncovered_since(mark, uncovered);
  }
  counters.unresolved_positions += uncovered.size();
  co_return uncovered.size();
}

ScanTask<void> adopt_declared_shadow_roots(const page_bridge::PageBridge& page) {
  const json::Value pending =
      CO_TRY(co_await page.evaluate(page_script_bundle().declared_shadow_roots_script, nullptr));
  if (!json::View(pending).is_true()) co_return {};
  // A document whose roots cannot be had (one that navigates while they are handed over, say) is scanned as the page's
  // scripts show it, without the closed roots that its markup declared; the log says so.
  if (const auto adopted = co_await page.adopt_shadow_roots(page_script_bundle().adopt_shadow_roots_script); !adopted) {
    logging::warn(kLogTarget, "shadow roots that markup declared could not be had",
                  {{"error", adopted.error().text()}});
  }
  co_return {};
}

ScanTask<void> trace_next_step(DocumentScan& scan) {
  if (scan.options.settle_each_position) CO_TRY(co_await scan.page.trigger_trace(scan.settles.budget_ms()));
  co_return {};
}

ScanTask<std::uint64_t> settle_scan_boundary(DocumentScan& scan, page_bridge::SettleRequest request) {
  page_bridge::SettleOutcome outcome = CO_TRY(co_await scan.page.settle_action_boundary(request));
  const std::uint64_t waited_ms = outcome.waited_ms;
  scan.settles.record(std::move(request), std::move(outcome));
  co_return waited_ms;
}

ScanTask<std::uint64_t> pause(DocumentScan& scan, std::uint64_t milliseconds) {
  const std::uint64_t allowed_ms = scan.options.remaining_budget_ms(milliseconds);
  if (allowed_ms > 0) CO_TRY(co_await scan.page.wait_for_timeout(allowed_ms));
  co_return allowed_ms;
}

}  // namespace galvertine::page_scan
