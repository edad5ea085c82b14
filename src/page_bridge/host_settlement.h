// How a page scan asks for the page to come to rest after each of its steps, without depending on page settlement.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.h"
#include "base/point.h"
#include "base/result.h"

namespace galvertine::page_bridge {

using ScrollPosition = base::Point;

struct SettleRequest {
  // Where the scan stands, and how many waits it has made before. Both are for the scan's own record of a scroll
  // step: settlement reads neither.
  std::optional<ScrollPosition> scroll_position;
  std::optional<std::uint64_t> scan_marker;
  // The Unix time by which the wait must end.
  std::optional<std::uint64_t> deadline_epoch_ms;
  // How long the page must have been without activity.
  std::uint64_t quiet_window_ms = 0;
  // How long a document must have stood before an authoritative wait trusts it. Once asked for, it holds for every
  // later document of the context.
  std::uint64_t confirmation_hold_ms = 0;
  // The longest wait. With 0 the answer comes at once, and its coverage is unknown.
  std::uint64_t wait_bound_ms = 0;
  // Set for the wait that closes a scan, clear for its scroll steps.
  bool authoritative = false;

  bool operator==(const SettleRequest&) const = default;
};

// From best to worst: the status of several waits together is the greatest of theirs.
enum class SettleStatus : std::uint8_t { Stable, MaximumWait, CoverageUnknown };

struct SettleOutcome {
  // A generation counts main documents, a watermark counts activity.
  std::optional<std::uint64_t> start_generation;
  std::optional<std::uint64_t> end_generation;
  std::optional<std::uint64_t> start_watermark;
  std::optional<std::uint64_t> end_watermark;
  // Codes such as "network.request-started", each once.
  std::vector<std::string> observed_signals;
  std::uint64_t waited_ms = 0;
  // The time spent taking pictures of the page, which `waited_ms` leaves out.
  std::uint64_t probe_elapsed_ms = 0;
  // False when something may have happened on the page without the runtime hearing of it.
  bool coverage_known = false;
  SettleStatus status = SettleStatus::CoverageUnknown;

  // Appends to `observed_signals`, unless the code is there.
  void add_code(std::string_view code) {
    if (std::ranges::find(observed_signals, code) == observed_signals.end()) observed_signals.emplace_back(code);
  }

  void mark_coverage_unknown() {
    coverage_known = false;
    status = SettleStatus::CoverageUnknown;
  }

  bool operator==(const SettleOutcome&) const = default;
};

// The caller keeps the object alive while one of its tasks runs, and runs one at a time. A failure is a text for the
// scan to report; a page that does not settle is not a failure.
class HostSettlement {
 public:
  virtual ~HostSettlement() = default;

  // Before a step that will move the page: makes sure, within `window_ms`, that a trace covers the step.
  virtual async::Task<Result<void, std::string>> trigger_trace(std::uint64_t window_ms) = 0;

  // After the step: waits until the page has settled, or until the request's bound or deadline.
  virtual async::Task<Result<SettleOutcome, std::string>> settle_action_boundary(SettleRequest request) = 0;
};

}  // namespace galvertine::page_bridge
