// What the runtime knows about the recent activity of one browser context, and about how much of it was heard.
//
// The managed browser feeds it CDP events; the quiet rule, the settlement probe and the agent read it. It does no I/O,
// never waits, and takes the time as an argument. Its owners share it through a std::shared_ptr.
//
// Everything that happens becomes a code, a dotted text such as "network.request-started". A code's kind is decided by
// the operation that records it:
//
//   kind              restarts the quiet window   leaves coverage unknown
//   observation       no                          no
//   activity          yes                         no
//   page change       yes                         until the capture window closes
//   coverage failure  yes                         until the next main document
//   signal            yes                         for the life of the context
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/numbers.h"
#include "base/time.h"
#include "json/value.h"
#include "page_settle/activity/animation_registry.h"
#include "page_settle/activity/confirmation_hold.h"
#include "page_settle/activity/dom_noise.h"
#include "page_settle/activity/network_ledger.h"
#include "page_settle/node_set.h"

namespace galvertine::page_settle {

// A point in a context's history. While it stays the same, nothing has happened but noise.
struct ActivityMark {
  std::uint64_t generation = 0;  // main documents
  std::uint64_t watermark = 0;   // activity of every kind

  bool operator==(const ActivityMark&) const = default;
};

// Like an ActivityMark, but blind to activity that cannot have changed what the page shows.
struct BoundaryCounters {
  std::uint64_t generation = 0;
  std::uint64_t structural_changes = 0;

  bool operator==(const BoundaryCounters&) const = default;
};

// For a caller that follows DOM mutations by itself.
struct PageSettleSummary {
  std::uint64_t generation = 0;
  std::uint64_t non_dom_watermark = 0;
  std::uint64_t pending_count = 0;
  bool ready = true;

  bool operator==(const PageSettleSummary&) const = default;
};

class SettlementCoordinator {
 public:
  explicit SettlementCoordinator(base::Instant now = base::now()) : last_activity_(now) {}

  // ---- What happens in the browser ----

  // Applies one CDP event, its params as the managed browser projects them. An unknown method changes nothing, and a
  // member of the wrong type counts as absent. The key of a child session continues its parent's with "/".
  void ingest_settlement_event(std::string_view session, std::string_view method, const json::Value& params,
                               base::Instant now = base::now());

  // Forgets the session and its children.
  void record_target_detached(std::string_view session, base::Instant now = base::now());

  void record_dom_refresh_failed(base::Instant now = base::now());
  void record_settle_signal(std::string_view code, base::Instant now = base::now());
  void record_page_change(std::string_view code, base::Instant now = base::now());

  // One page change that goes by several codes.
  void record_page_change(std::span<const std::string> codes, base::Instant now = base::now());

  // ---- What the agent reads ----

  // The mark at which the last settle wait found the page quiet, provided that the page is still there: nothing has
  // happened since, nothing is in flight and coverage is known.
  std::optional<ActivityMark> settled_snapshot() const;

  PageSettleSummary read_page_settle_summary() const;

  // Whether the current document is being timed for the confirmation hold, as every document is from the context's
  // first capture window on. It does not say that the document has passed the hold.
  bool has_settle_baseline() const { return hold_.has_baseline(); }

  // ---- What the quiet rule and the settlement probe use ----

  // Whether event coverage is known.
  bool is_ready() const;
  std::size_t count_pending_requests() const { return network_.pending_count(); }
  base::Instant last_activity() const { return last_activity_; }
  ActivityMark activity_mark() const { return {generation_, watermark_}; }
  BoundaryCounters read_boundary_counters() const { return {generation_, structural_changes_}; }

  // Every code since the last capture window closed, and every one that still spoils coverage, in ascending order.
  std::vector<std::string> codes() const;

  // Moves whenever the set of animations may have changed.
  std::uint64_t animation_epoch() const { return animation_epoch_; }
  // The nodes of the main session that an endless animation moves.
  NodeSet animated_nodes() const;

  ConfirmationHold& confirmation_hold() { return hold_; }
  void set_quiet_mark(std::optional<ActivityMark> mark) { quiet_mark_ = mark; }

  // A capture window has closed: its page changes and observed codes are history.
  void drain_page_changes();

  // The fullest of the tables that grow with what the page does; never more than kMaxTableEntries.
  std::size_t largest_table_size() const;

 private:
  class EventIntake;
  using CodeSet = std::set<std::string, std::less<>>;

  // Counters stop at their largest value.
  static void count(std::uint64_t& counter) { counter = base::saturating_add(counter, std::uint64_t{1}); }

  void observe(std::string_view code);
  void record_activity(std::string_view code, base::Instant now);
  void record_coverage_failure(std::string_view code, base::Instant now);
  void record_doubt(CodeSet& kind, std::string_view code, base::Instant now);
  void begin_generation(std::string_view session, base::Instant now);
  void forget_nodes(const SessionScope& sessions);

  std::optional<std::string> main_session_;
  std::optional<std::string> main_loader_id_;
  // Nothing can be said about what goes on in an out-of-process frame.
  CodeSet oopif_sessions_;

  NetworkLedger network_;
  DomNoise noise_;
  AnimationRegistry animations_;

  std::uint64_t generation_ = 0;
  std::uint64_t watermark_ = 0;
  std::uint64_t non_dom_watermark_ = 0;
  std::uint64_t structural_changes_ = 0;
  std::uint64_t animation_epoch_ = 0;
  base::Instant last_activity_;

  CodeSet observed_codes_;
  CodeSet page_change_codes_;
  CodeSet coverage_failures_;
  CodeSet signal_codes_;

  ConfirmationHold hold_;
  std::optional<ActivityMark> quiet_mark_;
};

}  // namespace galvertine::page_settle
