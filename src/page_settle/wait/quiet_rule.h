// When a page counts as settled: nothing has happened for a quiet window, nothing is in flight, and, where that is
// asked, its document has passed the confirmation hold. Unknown coverage never shortens a wait; it only marks its end.
#pragma once

#include <optional>

#include "async/task.h"
#include "base/time.h"
#include "page_bridge/host_settlement.h"
#include "page_settle/settlement_coordinator.h"

namespace galvertine::page_settle {

using page_bridge::SettleOutcome;
using page_bridge::SettleRequest;
using page_bridge::SettleStatus;

inline constexpr base::Duration kQuietCheckInterval = 20ms;

struct QuietRule {
  base::Duration quiet_window{};
  base::Duration confirmation_hold{};
  // The page does not count as settled any sooner, however quiet it is.
  base::Duration minimum_elapsed{};
  // Whether the confirmation hold applies to this wait.
  bool authoritative = false;

  // A hold that was asked for before still applies.
  QuietRule without_new_hold() const {
    QuietRule rule = *this;
    rule.confirmation_hold = {};
    return rule;
  }
};

// One wait, as a pure function of the coordinator and the time. A wait that ends settled leaves its mark on the
// coordinator for settled_snapshot(), unless it was given no time at all.
class QuietWait {
 public:
  QuietWait(SettlementCoordinator& coordinator, const QuietRule& rule, base::Duration bound, base::Instant now);

  // The outcome, once the page has settled or the bound is reached.
  std::optional<SettleOutcome> check(base::Instant now);

 private:
  bool is_settled(base::Instant now) const;

  SettlementCoordinator& coordinator_;
  QuietRule rule_;
  base::Duration bound_;
  base::Instant start_;
  ActivityMark start_mark_;
};

Task<SettleOutcome> wait_for_quiet(SettlementCoordinator& coordinator, QuietRule rule, base::Duration bound);

// One look, without waiting.
SettleOutcome check_quiet(SettlementCoordinator& coordinator, const QuietRule& rule, base::Instant now = base::now());

// Extends an outcome by the wait that followed it. The worse status stands.
void merge_settle_outcome(SettleOutcome& accumulated, const SettleOutcome& next);

}  // namespace galvertine::page_settle
