#include <algorithm>
#include <utility>

#include "browser_assets/page_scripts.h"
#include "json/record.h"
#include "json/view.h"
#include "page_scan/steps/document_scan.h"

namespace galvertine::page_scan {
namespace {

using browser_assets::page_script_bundle;
using json::field;
using page_bridge::RawCaptureError;

constexpr std::uint64_t kPostScanWaitMs = 300;
constexpr std::uint64_t kMutationsForRescan = 5;
constexpr std::string_view kChangedAtDeadline = "capture.changed-at-operation-deadline";
constexpr std::string_view kChangedDuringRebuild = "capture.changed-during-authoritative-rebuild";

struct PostScanState {
  double new_max_x = 0;
  double new_max_y = 0;
  std::uint64_t actionability_mutation_count = 0;
  // Listeners have changed inside a scroll container that was already scanned.
  bool force_in_place_rescan = false;

  Position extent() const { return {new_max_x, new_max_y}; }
};

// clang-format off
constexpr auto kPostScanState = json::lenient_record<PostScanState>("PostScanState",
    field("newMaxX",                    &PostScanState::new_max_x),
    field("newMaxY",                    &PostScanState::new_max_y),
    field("actionabilityMutationCount", &PostScanState::actionability_mutation_count),
    field("forceInPlaceRescan",         &PostScanState::force_in_place_rescan));
// clang-format on

ScanTask<PostScanState> read_post_scan_state(const DocumentScan& scan, std::uint64_t max_wait_ms = 0) {
  return evaluate_record<PostScanState>(
      scan.page, page_script_bundle().post_scan_probe_script,
      {{"useBodyScroll", scan.plan.geometry.use_body_scroll}, {"maxWaitMs", max_wait_ms}}, kPostScanState,
      "post-scan state");
}

// Visits the positions in the way that works on this page.
ScanTask<void> visit(DocumentScan& scan, const Positions& positions) {
  if (!scan.use_wheel) co_return co_await host_scan_loop(scan, positions, planned_scrolling(scan.options));
  CO_TRY(co_await wheel_pass(scan, positions));
  co_return {};
}

ScanTask<void> scan_page_growth(DocumentScan& scan, double new_max_y) {
  ScanAccumulator& gathered = scan.gathered;
  gathered.max_scroll_y = std::max(gathered.max_scroll_y, new_max_y);
  const Positions growth = growth_positions(scan.plan, gathered.window_end_y, new_max_y);
  if (growth.empty()) co_return {};

  merge_positions(scan.positions, growth);
  ++gathered.counters.rescans;
  gathered.counters.page_growth_positions += growth.size();
  CO_TRY(co_await visit(scan, growth));
  gathered.extend_window(growth);
  co_return {};
}

// Answers the targets that are left uncovered.
ScanTask<Positions> revisit(DocumentScan& scan, const Positions& targets) {
  ++scan.gathered.counters.rescans;
  if (scan.use_wheel) co_return co_await trusted_wheel_settle(scan, targets);
  const std::size_t mark = scan.gathered.mark();
  CO_TRY(co_await host_scan_loop(scan, targets));
  co_return scan.uncovered_since(mark, targets);
}

// The page changed as it was scanned, so what was recorded may no longer hold: where it planned to scan and where the
// page grew alike.
ScanTask<void> rescan_after_mutations(DocumentScan& scan) {
  Positions uncovered = CO_TRY(co_await revisit(scan, scan.positions));
  CO_TRY(co_await rescan_uncovered(scan, std::move(uncovered)));
  co_return {};
}

// A page that has shrunk cannot be blamed for targets beyond its end.
ScanTask<Positions> uncovered_within_page(const DocumentScan& scan, std::size_t mark, const Positions& targets) {
  const PostScanState state = CO_TRY(co_await read_post_scan_state(scan));
  co_return scan.uncovered_since(mark, clamp_positions(scan.plan, targets, state.extent()));
}

// The page has asked for this rescan, so what was seen before cannot stand in for a position that it misses.
ScanTask<void> rescan_in_place(DocumentScan& scan, Position extent) {
  ScanCounters& counters = scan.gathered.counters;
  ++counters.authoritative_rebuilds;
  scan.settles.begin_rebuild();
  const Positions targets = clamp_positions(scan.plan, scan.positions, extent);
  const std::size_t mark = scan.gathered.mark();

  Positions uncovered = CO_TRY(co_await revisit(scan, targets));
  if (!uncovered.empty() && !scan.options.deadline_reached()) {
    uncovered = CO_TRY(co_await uncovered_within_page(scan, mark, targets));
  }
  const std::uint64_t unresolved_before = counters.unresolved_positions;
  std::uint64_t unresolved = CO_TRY(co_await rescan_uncovered(scan, std::move(uncovered)));

  const bool tries_wheel = unresolved > 0 && !scan.options.deadline_reached();
  if (tries_wheel) {
    const Positions remaining = CO_TRY(co_await uncovered_within_page(scan, mark, targets));
    counters.unresolved_positions = unresolved_before;
    unresolved = CO_TRY(co_await wheel_pass(scan, remaining));
  }
  if (unresolved == 0) co_return {};
  // Positions left unvisited for want of time are not the page's doing: the scan stops short of its deadline with
  // what it has, as it does wherever its time runs out.
  if (scan.options.limit_reached()) {
    scan.gathered.deadline_reached = true;
    co_return {};
  }
  co_return fail(RawCaptureError::incomplete_rebuild({.requested = targets.size(),
                                                      .observed = scan.gathered.results_since(mark).size(),
                                                      .unresolved = unresolved,
                                                      .deadline_reached = scan.options.deadline_reached(),
                                                      .trusted_wheel = scan.use_wheel || tries_wheel}));
}

ScanTask<void> rescan_if_changed(DocumentScan& scan, PostScanState state) {
  if (state.force_in_place_rescan) {
    CO_TRY(co_await rescan_in_place(scan, state.extent()));
  } else if (state.actionability_mutation_count >= kMutationsForRescan) {
    CO_TRY(co_await rescan_after_mutations(scan));
  } else {
    co_return {};
  }
  const PostScanState after = CO_TRY(co_await read_post_scan_state(scan));
  if (after.force_in_place_rescan) ++scan.gathered.counters.authoritative_rebuilds_reasserted;
  co_return {};
}

ScanTask<void> restore_and_take_checkpoint(DocumentScan& scan) {
  CO_TRY(co_await trace_next_step(scan));
  CO_TRY(co_await restore_scroll(scan));
  scan.scroll_restored = true;
  CO_TRY(co_await settle_scan_boundary(scan, scan.settles.authoritative_request()));
  co_return {};
}

// Forgets what was found, in the page and here, and scans again.
ScanTask<void> scan_anew(DocumentScan& scan) {
  const PostScanState state = CO_TRY(co_await read_post_scan_state(scan));
  const Positions positions = rebuild_positions(scan.plan, scan.positions, state.extent());
  ScanAccumulator& gathered = scan.gathered;
  gathered.max_scroll_y = std::max(gathered.max_scroll_y, state.new_max_y);
  gathered.extend_window(positions);
  ++gathered.counters.authoritative_rebuilds;
  scan.settles.begin_rebuild();

  const json::Value reset = CO_TRY(co_await scan.page.evaluate(page_script_bundle().collector_prepare_script, nullptr));
  if (!json::View(reset).is_true()) co_return fail(RawCaptureError::invalid_answer("host authoritative reset"));
  gathered.findings = {};
  scan.scroll_restored = false;
  co_return co_await visit(scan, positions);
}

}  // namespace

ScanTask<void> run_follow_up_passes(DocumentScan& scan) {
  const StepResults first_pass = scan.gathered.results_since(0);
  scan.locked = detect_locked_axes(first_pass);
  scan.use_wheel = scan.locked.x || scan.locked.y ||
                   programmatic_scroll_ineffective(scan.plan, scan.gathered.phase_totals, first_pass);
  if (scan.use_wheel && !scan.options.deadline_reached()) {
    ++scan.gathered.counters.rescans;
    CO_TRY(co_await wheel_pass(scan, off_start_row(scan.plan)));
  }
  if (scan.options.deadline_reached()) {
    scan.gathered.deadline_reached = true;
    co_return {};
  }
  const PostScanState state =
      CO_TRY(co_await read_post_scan_state(scan, scan.options.remaining_budget_ms(kPostScanWaitMs)));
  CO_TRY(co_await scan_page_growth(scan, state.new_max_y));
  co_return co_await rescan_if_changed(scan, state);
}

ScanTask<void> authoritative_rebuild(DocumentScan& scan) {
  if (!scan.options.settle_each_position) co_return {};
  CO_TRY(co_await restore_and_take_checkpoint(scan));
  if (scan.settles.is_consistent_from(0)) co_return {};
  if (scan.options.limit_reached()) {
    scan.settles.mark_last_changed(kChangedAtDeadline);
    co_return {};
  }
  const std::size_t first_wait = scan.settles.size();
  CO_TRY(co_await scan_anew(scan));
  CO_TRY(co_await restore_and_take_checkpoint(scan));
  if (!scan.settles.is_consistent_from(first_wait)) scan.settles.mark_last_changed(kChangedDuringRebuild);
  co_return {};
}

}  // namespace galvertine::page_scan
