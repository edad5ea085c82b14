#include "page_scan/target_scan.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "async/pool.h"
#include "base/memory.h"
#include "base/scope_exit.h"
#include "browser_assets/page_scripts.h"
#include "json/record.h"
#include "json/view.h"
#include "page_scan/snapshot/snapshot.h"
#include "page_scan/steps/document_scan.h"

namespace galvertine::page_scan {
namespace {

using browser_assets::page_script_bundle;
using json::field;
using page_bridge::PageBridge;
using page_bridge::RawCaptureError;

constexpr std::string_view kCompactTransport = "node-identity-v1";
// The finished snapshot is read in parts of this many UTF-16 units, a megabyte or two each: its text runs to tens of
// megabytes, and while one answer comes through, the SDK's requests and cancels wait behind it.
constexpr std::int64_t kSnapshotPartChars = 1 << 20;
// The most bytes that a part's text can take: a UTF-16 unit is at most three bytes of UTF-8.
constexpr std::uint64_t kSnapshotPartMaxBytes = 3 * kSnapshotPartChars;
// The joined text stops growing once it passes the cap, by at most one part.
constexpr std::uint64_t kJoinedSnapshotMaxBytes = kEncodedCapBytes + kSnapshotPartMaxBytes;
// The computed styles that the snapshot keeps of every node.
constexpr std::array<std::string_view, 12> kStyleProperties{
    "cursor", "display",           "opacity", "visibility", "pointerEvents", "touchAction",
    "filter", "contentVisibility", "width",   "height",     "userSelect",    "position",
};

// clang-format off
constexpr auto kPageGeometry = json::lenient_record<PageGeometry>("PageGeometry",
    field("innerWidth",           &PageGeometry::inner_width),
    field("innerHeight",          &PageGeometry::inner_height),
    field("documentScrollWidth",  &PageGeometry::document_scroll_width),
    field("documentScrollHeight", &PageGeometry::document_scroll_height),
    field("bodyScrollWidth",      &PageGeometry::body_scroll_width),
    field("bodyScrollHeight",     &PageGeometry::body_scroll_height),
    field("currentX",             &PageGeometry::current_x),
    field("currentY",             &PageGeometry::current_y),
    field("useBodyScroll",        &PageGeometry::use_body_scroll),
    field("effectiveMaxScrollX",  &PageGeometry::effective_max_scroll_x),
    field("url",                  &PageGeometry::url));
// clang-format on

ScanTask<void> arm_collector(const PageBridge& page, const ScanOptions& options) {
  json::Object request{{"disableLiveLocalization", options.disable_live_localization}};
  const json::Value answer =
      CO_TRY(co_await page.evaluate(page_script_bundle().collector_arm_script, std::move(request)));
  if (json::View(answer)["ok"].is_true()) co_return {};
  co_return fail(RawCaptureError::bootstrap(json::View(answer)["reason"].string_or("unknown bootstrap failure")));
}

ScanTask<void> prepare_snapshot(const PageBridge& page) {
  json::Object request{
      {"op", "prepare"}, {"PROPS", json::array_of(kStyleProperties)}, {"compactTransport", kCompactTransport}};
  const json::Value answer =
      CO_TRY(co_await page.evaluate(page_script_bundle().snapshot_codec_script, std::move(request)));
  if (json::View(answer)["prepared"].is_true()) co_return {};
  co_return fail(RawCaptureError::invalid_answer("unified collector prepare"));
}

ScanTask<ScanPlan> prepare_document(const PageBridge& page, const ScanOptions& options) {
  // Hides the page's own replacements of the geometry and hit-test functions.
  CO_TRY(co_await page.evaluate(page_script_bundle().dom_native_cloak_script, true));
  if (const std::uint64_t wait_ms = options.remaining_budget_ms(options.body_wait_ms); wait_ms > 0) {
    auto body = co_await page.wait_for_body(wait_ms);
    // A wait that the scan's time limit cut short has seen nothing of the page in time: the capture is made again.
    if (!body && options.limit_reached()) co_return fail(RawCaptureError::out_of_time());
    CO_TRY(std::move(body));
  }
  CO_TRY(co_await adopt_declared_shadow_roots(page));
  CO_TRY(co_await arm_collector(page, options));
  CO_TRY(co_await prepare_snapshot(page));
  PageGeometry geometry = CO_TRY(co_await evaluate_record<PageGeometry>(
      page, page_script_bundle().page_geometry_script, {{"hostManaged", true}}, kPageGeometry, "page geometry"));
  co_return plan_scan_positions(std::move(geometry), options);
}

ScanTask<void> run_passes(DocumentScan& scan) {
  const auto anchor_y = scan.plan.geometry.use_body_scroll ? std::nullopt : std::optional(scan.plan.start_y);
  CO_TRY(co_await host_scan_loop(scan, scan.plan.positions, planned_scrolling(scan.options), anchor_y));
  if (!scan.options.disable_live_localization && scan.gathered.server_perception_only) {
    CO_TRY(co_await run_follow_up_passes(scan));
  }
  co_return co_await authoritative_rebuild(scan);
}

json::Object host_record(const DocumentScan& scan) {
  const ScanAccumulator& gathered = scan.gathered;
  const ScanCounters& counters = gathered.counters;
  json::Object record = gathered.phase_totals;
  record["serverPerceptionOnly"] = true;
  record["plannedPositionCount"] = scan.plan.positions.size();
  record["executedPositionCount"] = gathered.findings.position_results.size();
  record["rescanCount"] = counters.rescans;
  record["finalSettleCount"] = 0;
  record["pageGrowthPositionCount"] = counters.page_growth_positions;
  record["trustedWheelPositionCount"] = counters.trusted_wheel_positions;
  record["trustedWheelTargetMissCount"] = counters.trusted_wheel_target_misses;
  record["unresolvedPositionCount"] = counters.unresolved_positions;
  record["programmaticScrollResumePositionCount"] = counters.programmatic_scroll_resume_positions;
  record["authoritativeRebuildCount"] = counters.authoritative_rebuilds;
  record["authoritativeRebuildReassertedCount"] = counters.authoritative_rebuilds_reasserted;
  record["windowStartY"] = scan.plan.start_y;
  record["windowEndY"] = gathered.window_end_y;
  record["maxScrollY"] = gathered.max_scroll_y;
  record["deadlineReached"] = gathered.deadline_reached;
  scan.settles.write_summary(record);
  return record;
}

ScanView view_of(const DocumentScan& scan) {
  const PageGeometry& geometry = scan.plan.geometry;
  ScanView view{.size = {geometry.inner_width, geometry.inner_height},
                .resting = {geometry.current_x, geometry.current_y}};
  // Where the window stood as each position was read, which need not be where the scan asked it to go.
  for (const json::View result : scan.gathered.findings.position_results) {
    const auto x = result["actualX"].number();
    const auto y = result["actualY"].number();
    if (x && y) view.scrolls.push_back({*x, *y});
  }
  return view;
}

TargetScanResult assemble_result(DocumentScan& scan, json::Value finalize_answer) {
  json::Object record = host_record(scan);
  ScanAccumulator& gathered = scan.gathered;
  // Every scanned position leaves a result, and a scan stops short of its first one only for want of time, whichever
  // road it took and whether or not that road said so.
  const bool saw_nothing = gathered.findings.position_results.empty();
  return {
      .url = gathered.findings.url.empty() ? scan.plan.geometry.url : gathered.findings.url,
      .elements = std::move(gathered.findings.elements),
      .finalize_answer = std::move(finalize_answer),
      .host_record = std::move(record),
      .view = view_of(scan),
      .started_scrolled = scan.plan.started_scrolled(),
      .scroll_incomplete = saw_nothing || gathered.deadline_reached ||
                           gathered.max_scroll_y > gathered.window_end_y + kScrollTolerancePx,
      .saw_nothing_in_time = saw_nothing,
  };
}

// The records of nodes that the page resized in their places after the scan read them take the size that those nodes
// have as the scan ends: a list takes the height of the block of its rows from those that it has measured, a while
// after they came into view, and the last position that read the block may be over by then.
ScanTask<void> resize_records(DocumentScan& scan) {
  const json::Value answer =
      CO_TRY(co_await scan.page.evaluate(page_script_bundle().collector_resized_script,
                                         json::Object{{"useBodyScroll", scan.plan.geometry.use_body_scroll}}));
  const json::View resized = json::View(answer)["resized"];
  if (!resized.array()) co_return fail(RawCaptureError::invalid_answer("resized records"));
  scan.gathered.resize_records(resized);
  co_return {};
}

// The answer of "finalize", read part by part: the first part's answer, with the text of the others joined to its own.
// A part that is not one, or that does not go on, is handed on as the page answered it, and refused where the answer is
// read, as any malformed answer of the page is.
ScanTask<json::Value> read_finished_snapshot(const PageBridge& page) {
  // The text runs to tens of megabytes, in blocks of their own that would stand on whatever freed memory the allocator
  // keeps from the scan's settle waits: that goes back to the system first, off the loop.
  async::PoolHandle::current().post(base::return_free_memory);
  json::Value finished;
  for (std::int64_t from = 0;;) {
    json::Object request{{"op", "finalize-part"},
                         {"compactTransport", kCompactTransport},
                         {"from", from},
                         {"partChars", kSnapshotPartChars}};
    json::Value answer = CO_TRY(co_await page.evaluate(page_script_bundle().snapshot_codec_script, std::move(request)));
    const json::View read = answer;
    const auto part = read["json"].string();
    const json::View next = read["next"];
    const auto resumed = next.int64();
    const bool goes_on = resumed && *resumed > from;
    if (!part || !(goes_on || next.is_null())) co_return answer;
    if (from == 0) {
      finished = std::move(answer);
      // Only address space: the text then never moves as it grows, so that it is never held twice, and what the
      // page does not send is never resident.
      if (goes_on) finished.at("json").get_string().reserve(kJoinedSnapshotMaxBytes);
    } else {
      finished.at("json").get_string().append(*part);
    }
    // A text past the cap is refused as too large where the answer is read, as a whole one would be.
    if (!goes_on || finished.at("json").get_string().size() > kEncodedCapBytes) {
      finished.get_object().erase("next");
      co_return finished;
    }
    from = *resumed;
  }
}

ScanTask<TargetScanResult> run_unified_collector(const PageBridge& page, const ScanOptions& options) {
  ScanPlan plan = CO_TRY(co_await prepare_document(page, options));
  DocumentScan scan{.page = page, .options = options, .plan = std::move(plan)};

  const ScanResult<void> scanned = co_await run_passes(scan);
  ScanResult<void> restored;
  if (!scanned || !scan.scroll_restored) restored = co_await restore_scroll(scan);
  CO_TRY(scanned);
  CO_TRY(restored);
  CO_TRY(co_await resize_records(scan));

  co_return assemble_result(scan, CO_TRY(co_await read_finished_snapshot(page)));
}

}  // namespace

ScanTask<TargetScanResult> scan_target(const PageBridge& page, const ScanOptions& options) {
  const std::string_view teardown_script = page_script_bundle().collector_teardown_script;
  base::ScopeExit if_abandoned([&] { page.evaluate_in_background(teardown_script); });
  ScanResult<TargetScanResult> result = co_await run_unified_collector(page, options);
  if_abandoned.dismiss();

  const auto torn_down = co_await page.evaluate(teardown_script, nullptr);
  if (result && !torn_down) co_return fail(torn_down.error());
  co_return result;
}

}  // namespace galvertine::page_scan
