/*
 * Builds the requests for a scan's settle waits, keeps the outcomes and writes them up as one JSON
 * summary. The caller hands each request and its outcome to record, which charges the time waited
 * to a shared allowance, so the next request is bounded by what is left. outcomes_ holds every
 * wait and feeds the totals, while checkpoints_ holds a limited number with request and pass and
 * feeds the detailed entries. The two free functions at the end work on the written JSON and need
 * no log.
 */
#include "page_scan/settle_log.h"

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "base/numbers.h"
#include "json/record.h"
#include "json/view.h"

namespace galvertine::page_scan {
namespace {

using page_bridge::SettleOutcome;
using page_bridge::SettleRequest;
using page_bridge::SettleStatus;

constexpr std::string_view kSummaryKey = "hostSettle";
constexpr std::string_view kSummaryOwner = "runtime-page-settle";
constexpr std::string_view kCoverageUnknownCode = "coverage.unknown";

// Caps the allowance for all waits together, not for a single one: a configured budget of 15000
// counts as 10000.
constexpr std::uint64_t kMaxSettleBudgetMs = 10'000;
constexpr std::uint64_t kQuietWindowMs = 500;
constexpr std::uint64_t kFirstDocumentProofMs = 8000;
constexpr std::size_t kMaxCheckpoints = 128;

constexpr auto kStatusWords = json::words<SettleStatus>({
    {"stable", SettleStatus::Stable},
    {"maximum-wait", SettleStatus::MaximumWait},
    {"coverage-unknown", SettleStatus::CoverageUnknown},
});

constexpr auto kPassWords = json::words<ScanPass>({
    {"provisional", ScanPass::Provisional},
    {"authoritative-rebuild", ScanPass::AuthoritativeRebuild},
});

// Several waits as if they were one.
SettleOutcome combine(std::span<const SettleOutcome> outcomes) {
  // With no outcomes coverage starts out unknown, as nothing was watched. One outcome without
  // coverage is enough to lose it for the total.
  SettleOutcome total{.coverage_known = !outcomes.empty(), .status = SettleStatus::Stable};
  std::set<std::string> codes;
  for (const SettleOutcome& outcome : outcomes) {
    // The start of the total is the first known value and its end the last known one: starts of
    // null, 4, 6 give 4, and ends of 5, 7, null give 7.
    if (!total.start_generation) total.start_generation = outcome.start_generation;
    if (!total.start_watermark) total.start_watermark = outcome.start_watermark;
    if (outcome.end_generation) total.end_generation = outcome.end_generation;
    if (outcome.end_watermark) total.end_watermark = outcome.end_watermark;
    codes.insert(outcome.observed_signals.begin(), outcome.observed_signals.end());
    total.waited_ms = base::saturating_add(total.waited_ms, outcome.waited_ms);
    total.probe_elapsed_ms = base::saturating_add(total.probe_elapsed_ms, outcome.probe_elapsed_ms);
    total.coverage_known = total.coverage_known && outcome.coverage_known;
    // The highest enumerator wins, so the result depends on the order of the values in
    // SettleStatus.
    total.status = std::max(total.status, outcome.status);
  }
  total.observed_signals.assign(codes.begin(), codes.end());
  // Comes after the assignment above, which would replace any signal added to the total before it.
  if (!total.coverage_known) total.mark_coverage_unknown();
  return total;
}

json::Object describe(const SettleOutcome& outcome) {
  return {
      {"coverageKnown", outcome.coverage_known},
      {"outcome", kStatusWords.name(outcome.status)},
      {"observedSignals", json::array_of(outcome.observed_signals)},
      {"waitedMs", outcome.waited_ms},
      {"probeElapsedMs", outcome.probe_elapsed_ms},
      {"startGeneration", json::value_or_null(outcome.start_generation)},
      {"endGeneration", json::value_or_null(outcome.end_generation)},
      {"startWatermark", json::value_or_null(outcome.start_watermark)},
      {"endWatermark", json::value_or_null(outcome.end_watermark)},
  };
}

json::Object describe_checkpoint(const SettleRequest& request, const SettleOutcome& outcome, ScanPass pass) {
  json::Object checkpoint = describe(outcome);
  checkpoint["pass"] = kPassWords.name(pass);
  // The kind follows the request and not the pass, so a final closure can also belong to the
  // provisional pass.
  checkpoint["kind"] = request.authoritative ? "final-closure" : "after-scroll";
  checkpoint["position"] = nullptr;
  if (const auto& at = request.scroll_position) checkpoint["position"] = json::Object{{"x", at->x}, {"y", at->y}};
  checkpoint["positionIndex"] = json::value_or_null(request.scan_marker);
  checkpoint["firstDocumentProofMs"] = request.confirmation_hold_ms;
  checkpoint["maximumWaitMs"] = request.wait_bound_ms;
  return checkpoint;
}

json::Object summarize_settle_outcomes(std::span<const SettleOutcome> outcomes, std::uint64_t maximum_wait_ms) {
  json::Object summary = describe(combine(outcomes));
  summary["owner"] = kSummaryOwner;
  summary["quietWindowMs"] = kQuietWindowMs;
  summary["maximumWaitMs"] = maximum_wait_ms;
  summary["freshCapture"] = true;
  summary["checkpointCount"] = outcomes.size();
  return summary;
}

// An unknown value counts as no difference, so a missing generation or watermark does not make a
// run inconsistent.
bool differ(std::optional<std::uint64_t> one, std::optional<std::uint64_t> other) {
  return one && other && *one != *other;
}

}  // namespace

std::uint64_t SettleLog::maximum_wait_ms() const {
  return std::min(options_.settle_budget_ms, kMaxSettleBudgetMs);
}

// With 4000 ms waited under a cap of 10000, the options are given 6000 to work from. The
// subtraction stops at zero, so waits that overran cannot wrap it round to a huge allowance.
std::uint64_t SettleLog::budget_ms() const {
  return options_.remaining_budget_ms(base::saturating_sub(maximum_wait_ms(), waited_ms_));
}

SettleRequest SettleLog::bounded_request() const {
  return {
      .deadline_epoch_ms = options_.limit_epoch_ms(), .quiet_window_ms = kQuietWindowMs, .wait_bound_ms = budget_ms()};
}

SettleRequest SettleLog::request_after_scroll(page_bridge::ScrollPosition position) const {
  SettleRequest request = bounded_request();
  request.scroll_position = position;
  // The index that the outcome will have in outcomes_, provided it is the next one recorded.
  request.scan_marker = outcomes_.size();
  return request;
}

SettleRequest SettleLog::authoritative_request() const {
  // A request counts once it is recorded, whatever its outcome. One that was built but not passed
  // to record leaves the long hold still to be asked for.
  const bool was_proven = std::ranges::any_of(
      checkpoints_, [](const Checkpoint& checkpoint) { return checkpoint.request.confirmation_hold_ms != 0; });
  SettleRequest request = bounded_request();
  request.authoritative = true;
  if (!was_proven && !options_.skip_extended_settle) request.confirmation_hold_ms = kFirstDocumentProofMs;
  return request;
}

void SettleLog::record(SettleRequest request, SettleOutcome outcome) {
  // The outcome is copied here before the move below empties it. The entry takes the pass in force
  // now, so begin_rebuild has to come before the rebuild's first wait is recorded.
  if (checkpoints_.size() < kMaxCheckpoints) checkpoints_.push_back({std::move(request), outcome, pass_});
  waited_ms_ = base::saturating_add(waited_ms_, outcome.waited_ms);
  outcomes_.push_back(std::move(outcome));
}

bool SettleLog::is_consistent_from(std::size_t first) const {
  // `first` may equal size(), which gives an empty run that counts as consistent, but it must not
  // exceed it.
  const auto run = std::span(outcomes_).subspan(first);
  std::optional<std::uint64_t> document;
  for (const SettleOutcome& outcome : run) {
    // Both ends of each wait are compared with the first known generation: 7, null, 7 pass, and 7,
    // 7, 8 do not.
    for (const auto generation : {outcome.start_generation, outcome.end_generation}) {
      if (differ(document, generation)) return false;
      if (!document) document = generation;
    }
  }
  // Watermarks may have moved during earlier waits; only the last wait has to begin and end on the
  // same one.
  return run.empty() || !differ(run.back().start_watermark, run.back().end_watermark);
}

void SettleLog::mark_last_changed(std::string_view code) {
  outcomes_.back().mark_coverage_unknown();
  outcomes_.back().add_code(code);
}

json::Array SettleLog::summarize_passes() const {
  json::Array passes;
  for (const ScanPass pass : {ScanPass::Provisional, ScanPass::AuthoritativeRebuild}) {
    std::vector<SettleOutcome> outcomes;
    for (const Checkpoint& checkpoint : checkpoints_) {
      if (checkpoint.pass == pass) outcomes.push_back(checkpoint.outcome);
    }
    // A pass without checkpoints is left out; summarized, it would read as unknown coverage.
    if (outcomes.empty()) continue;
    json::Object summary = summarize_settle_outcomes(outcomes, maximum_wait_ms());
    summary["pass"] = kPassWords.name(pass);
    passes.push_back(std::move(summary));
  }
  return passes;
}

void SettleLog::write_summary(json::Object& host_record) const {
  json::Object summary = summarize_settle_outcomes(outcomes_, maximum_wait_ms());
  summary["passes"] = summarize_passes();
  summary["checkpoints"] = json::array_of(checkpoints_, [](const Checkpoint& checkpoint) {
    return describe_checkpoint(checkpoint.request, checkpoint.outcome, checkpoint.pass);
  });
  // With 130 waits recorded and 128 kept this is true, and `passes` and `checkpoints` then cover
  // fewer waits than the totals.
  summary["checkpointDiagnosticsTruncated"] = outcomes_.size() > checkpoints_.size();
  host_record[kSummaryKey] = std::move(summary);
}

void mark_coverage_unknown(json::Object& host_record) {
  // Looks before it indexes, as operator[] is also what adds members. A record without a summary
  // object stays as it is.
  json::Object* summary = host_record.contains(kSummaryKey) ? host_record[kSummaryKey].if_object() : nullptr;
  if (!summary) return;
  (*summary)["coverageKnown"] = false;
  (*summary)["outcome"] = kStatusWords.name(SettleStatus::CoverageUnknown);
  json::Array& codes = summary->at("observedSignals").as_array();
  const json::Value code(kCoverageUnknownCode);
  if (std::ranges::find(codes, code) == codes.end()) codes.push_back(code);
}

bool reports_stable_settle(const json::Object& host_record) {
  const json::View summary = json::member(host_record, kSummaryKey);
  return summary["coverageKnown"].is_true() && summary["freshCapture"].is_true() &&
         summary["outcome"].string() == kStatusWords.name(SettleStatus::Stable);
}

}  // namespace galvertine::page_scan
