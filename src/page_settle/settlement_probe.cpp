/*
 * Joins one capture window and one boundary probe over a shared coordinator and forwards the
 * operation's calls to them. Admission, trace triggers and clean-up go to the window alone, while
 * a settle request runs over all three. Both sides use the same window, so an admission shapes the
 * settle waits after it until a clean-up closes that window.
 */
#include "page_settle/settlement_probe.h"

#include <utility>

#include "async/timer.h"
#include "page_settle/boundary/boundary_probe.h"
#include "page_settle/wait/capture_window.h"
#include "page_settle/wait/settle_wait.h"

namespace galvertine::page_settle {
namespace {

std::optional<TraceContext> trace_context(const ProbeSetup& setup) {
  if (!setup.trace_broker || !setup.trace_context_key) return std::nullopt;
  return TraceContext{setup.trace_broker, *setup.trace_context_key};
}

}  // namespace

// The coordinator must not be null, since it is dereferenced here. It is declared first, so it is
// set before the other two borrow it and outlives the window, whose destructor may still drain its
// page changes.
SettlementProbe::SettlementProbe(const ProbeSetup& setup)
    : coordinator_(setup.coordinator),
      boundary_(std::make_unique<BoundaryProbe>(setup.peer, setup.page, *coordinator_)),
      window_(std::make_unique<CaptureWindow>(*coordinator_, trace_context(setup))) {}

SettlementProbe::~SettlementProbe() = default;

Task<TraceAdmission> SettlementProbe::admit_trace_capture(CapturePurpose purpose, base::Instant deadline) {
  return window_->admit_trace_capture(purpose, deadline);
}

base::Deadline SettlementProbe::capture_deadline() const {
  return window_->deadline();
}

void SettlementProbe::finish_capture_cleanup() {
  window_->take_capture_cleanup();
}

Task<CleanupWait> SettlementProbe::await_capture_cleanup(base::Duration limit) {
  const auto cleanup = window_->take_capture_cleanup();
  // Having no clean-up to wait for counts as completed. The window is closed by now, and a
  // time-out does not reopen it.
  const bool completed = !cleanup || co_await async::with_timeout(limit, cleanup->wait());
  co_return completed ? CleanupWait::Completed : CleanupWait::TimedOut;
}

Task<trace_broker::ActionHold> SettlementProbe::hold_trace_for_action(base::Deadline deadline) {
  const std::optional<TraceContext>& trace = window_->trace_context();
  if (!trace) co_return trace_broker::ActionHold();
  co_return co_await trace->broker->hold_for_action(deadline);
}

Task<Result<void, std::string>> SettlementProbe::trigger_trace(std::uint64_t window_ms) {
  co_await window_->trigger_trace(base::from_millis(window_ms));
  co_return {};
}

Task<Result<SettleOutcome, std::string>> SettlementProbe::settle_action_boundary(SettleRequest request) {
  co_return co_await run_settle_wait(*coordinator_, *window_, *boundary_, std::move(request));
}

}  // namespace galvertine::page_settle
