/*
 * Decides whether a page is at rest by comparing the coordinator's activity with a rule at given
 * instants. A QuietWait notes the starting time and activity mark; wait_for_quiet polls its check
 * until there is an outcome, and check_quiet asks just once. Outcomes of successive waits are
 * folded together by merge_settle_outcome, in the order they ran.
 */
#include "page_settle/wait/quiet_rule.h"

#include <algorithm>

#include "async/timer.h"
#include "base/numbers.h"

namespace galvertine::page_settle {

QuietWait::QuietWait(SettlementCoordinator& coordinator, const QuietRule& rule, base::Duration bound, base::Instant now)
    : coordinator_(coordinator), rule_(rule), bound_(bound), start_(now), start_mark_(coordinator.activity_mark()) {
  // The hold is required even when this rule is not authoritative, and the former quiet mark is
  // gone even if this wait never finishes.
  coordinator.confirmation_hold().require(rule.confirmation_hold, now);
  coordinator.set_quiet_mark(std::nullopt);
}

std::optional<SettleOutcome> QuietWait::check(base::Instant now) {
  const base::Duration elapsed = base::elapsed_since(start_, now);
  const bool settled = is_settled(now);
  // Being settled wins over the bound: a page found quiet at or after it is still Stable.
  if (!settled && elapsed < bound_) return std::nullopt;

  const ActivityMark mark = coordinator_.activity_mark();
  const bool ready = coordinator_.is_ready();
  if (settled && rule_.authoritative) coordinator_.confirmation_hold().confirm();
  const bool leaves_mark = settled && ready && bound_ != base::Duration::zero();
  coordinator_.set_quiet_mark(leaves_mark ? std::optional(mark) : std::nullopt);

  SettleOutcome outcome{.start_generation = start_mark_.generation,
                        .end_generation = mark.generation,
                        .start_watermark = start_mark_.watermark,
                        .end_watermark = mark.watermark,
                        .observed_signals = coordinator_.codes(),
                        .waited_ms = base::to_millis(std::min(elapsed, bound_)),
                        .coverage_known = true,
                        .status = settled ? SettleStatus::Stable : SettleStatus::MaximumWait};
  if (!ready) outcome.mark_coverage_unknown();
  return outcome;
}

bool QuietWait::is_settled(base::Instant now) const {
  // With a 500ms quiet window and the last activity 300ms after the start, this cannot hold before
  // 800ms, and a request still pending then keeps it false.
  return base::elapsed_since(start_, now) >= rule_.minimum_elapsed &&
         base::elapsed_since(coordinator_.last_activity(), now) >= rule_.quiet_window &&
         coordinator_.count_pending_requests() == 0 &&
         (!rule_.authoritative || coordinator_.confirmation_hold().is_met(now));
}

Task<SettleOutcome> wait_for_quiet(SettlementCoordinator& coordinator, QuietRule rule, base::Duration bound) {
  const base::Instant start = base::now();
  const base::Instant end = base::saturating_add(start, bound);
  QuietWait wait(coordinator, rule, bound, start);
  while (true) {
    if (auto outcome = wait.check(base::now())) co_return *std::move(outcome);
    // The last sleep is cut to the end: a 50ms bound is checked at about 0, 20, 40 and 50ms.
    co_await async::sleep_until(std::min(end, base::from_now(kQuietCheckInterval)));
  }
}

SettleOutcome check_quiet(SettlementCoordinator& coordinator, const QuietRule& rule, base::Instant now) {
  // A zero bound is reached at once, so there is always an outcome to dereference. No time has
  // passed either, so a rule with a positive minimum_elapsed gives MaximumWait.
  return *QuietWait(coordinator, rule, base::Duration::zero(), now).check(now);
}

void merge_settle_outcome(SettleOutcome& accumulated, const SettleOutcome& next) {
  accumulated.end_generation = next.end_generation;
  accumulated.end_watermark = next.end_watermark;
  for (const std::string& code : next.observed_signals) accumulated.add_code(code);
  accumulated.waited_ms = base::saturating_add(accumulated.waited_ms, next.waited_ms);
  accumulated.probe_elapsed_ms = base::saturating_add(accumulated.probe_elapsed_ms, next.probe_elapsed_ms);
  // Relies on the worse status having the greater value.
  accumulated.status = std::max(accumulated.status, next.status);
  if (!accumulated.coverage_known || !next.coverage_known) accumulated.mark_coverage_unknown();
}

}  // namespace galvertine::page_settle
