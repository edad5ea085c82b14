/*
 * Keeps the counters and code sets from which readers tell whether a page is quiet and how far
 * that can be believed. The recording operations all end in record_activity(), which moves the
 * watermark and the time of last activity. Those that cast doubt on coverage pass through
 * record_doubt() first, which may also revoke the confirmation hold. Readers compare marks taken
 * at different times instead of being notified.
 */
#include "page_settle/settlement_coordinator.h"

#include <algorithm>

#include "page_settle/activity/codes.h"

namespace galvertine::page_settle {

void SettlementCoordinator::record_target_detached(std::string_view session, base::Instant now) {
  const auto sessions = SessionScope::with_children(session);
  const std::size_t abandoned_requests = network_.forget(sessions);
  forget_nodes(sessions);
  std::erase_if(oopif_sessions_, [&](const std::string& frame) { return sessions.contains(frame); });
  if (main_session_ && sessions.contains(*main_session_)) main_session_.reset();
  // Requests dropped with their session can no longer be seen to end, so coverage is in doubt.
  // With none pending, a detach is mere activity.
  if (abandoned_requests != 0) record_coverage_failure("target.detach-with-pending-activity", now);
  record_activity(code::kTargetDetached, now);
}

void SettlementCoordinator::record_dom_refresh_failed(base::Instant now) {
  record_coverage_failure("cdp.dom-tree-refresh-failed", now);
}

void SettlementCoordinator::record_settle_signal(std::string_view code, base::Instant now) {
  record_doubt(signal_codes_, code, now);
}

void SettlementCoordinator::record_page_change(std::string_view code, base::Instant now) {
  page_change_codes_.emplace(code);
  record_activity(code, now);
}

// However many codes there are, the watermark moves once, and only the first code is tested for
// being structural. The empty case must leave early, as front() needs an element.
void SettlementCoordinator::record_page_change(std::span<const std::string> codes, base::Instant now) {
  if (codes.empty()) return;
  page_change_codes_.insert(codes.begin(), codes.end());
  record_activity(codes.front(), now);
}

// An unset quiet mark equals no activity mark, so it also gives nullopt.
std::optional<ActivityMark> SettlementCoordinator::settled_snapshot() const {
  const bool still_quiet = quiet_mark_ == activity_mark() && is_ready() && count_pending_requests() == 0;
  return still_quiet ? quiet_mark_ : std::nullopt;
}

PageSettleSummary SettlementCoordinator::read_page_settle_summary() const {
  return {.generation = generation_,
          .non_dom_watermark = non_dom_watermark_,
          .pending_count = count_pending_requests(),
          .ready = is_ready()};
}

bool SettlementCoordinator::is_ready() const {
  return page_change_codes_.empty() && coverage_failures_.empty() && signal_codes_.empty() && oopif_sessions_.empty();
}

std::vector<std::string> SettlementCoordinator::codes() const {
  CodeSet all = observed_codes_;
  for (const CodeSet* kind : {&page_change_codes_, &coverage_failures_, &signal_codes_}) {
    all.insert(kind->begin(), kind->end());
  }
  // Derived from the sessions on each call and never stored, so it goes away once they are
  // detached.
  if (!oopif_sessions_.empty()) all.emplace(code::kOopifCoverageUnknown);
  return {all.begin(), all.end()};
}

NodeSet SettlementCoordinator::animated_nodes() const {
  return main_session_ ? animations_.nodes_of(*main_session_) : NodeSet();
}

// Coverage failures and signals stay, so is_ready() may still be false afterwards. No counter
// moves, so a quiet mark remains valid.
void SettlementCoordinator::drain_page_changes() {
  page_change_codes_.clear();
  observed_codes_.clear();
}

std::size_t SettlementCoordinator::largest_table_size() const {
  return std::max({network_.size(), noise_.largest_table_size(), animations_.size()});
}

void SettlementCoordinator::observe(std::string_view code) {
  // Looking first spares nearly every event an allocation.
  if (!observed_codes_.contains(code)) observed_codes_.emplace(code);
}

void SettlementCoordinator::record_activity(std::string_view code, base::Instant now) {
  observe(code);
  if (std::ranges::find(code::kStructural, code) != code::kStructural.end()) count(structural_changes_);
  // After a DOM change at watermark 7 the watermark is 8 and this counter is unchanged.
  if (code != code::kDomChanged) count(non_dom_watermark_);
  count(watermark_);
  last_activity_ = now;
}

void SettlementCoordinator::record_coverage_failure(std::string_view code, base::Instant now) {
  record_doubt(coverage_failures_, code, now);
}

void SettlementCoordinator::record_doubt(CodeSet& kind, std::string_view code, base::Instant now) {
  // A repeated code is activity again but leaves the hold alone; only its first appearance revokes
  // it.
  const bool is_new = kind.emplace(code).second;
  if (is_new) hold_.revoke(now);
  record_activity(code, now);
}

// Signals and page changes survive a new document. The new generation alone makes every earlier
// mark unequal, so the watermark need not move.
void SettlementCoordinator::begin_generation(std::string_view session, base::Instant now) {
  forget_nodes(SessionScope::only(session));
  coverage_failures_.clear();
  count(generation_);
  hold_.revoke(now);
}

void SettlementCoordinator::forget_nodes(const SessionScope& sessions) {
  noise_.forget(sessions);
  animations_.forget(sessions);
}

}  // namespace galvertine::page_settle
