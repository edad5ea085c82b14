// How one agent operation reaches page settlement.
//
// The operation opens a capture window before it acts on the page or observes it. While the window is open, the page
// scan asks the probe, as its HostSettlement, to wait until the page is at rest. The window stays open, whatever its
// admission answered, until the operation hands it over to clean-up or destroys the probe.
//
// Nothing here fails: trouble becomes codes on the coordinator and an outcome whose coverage is unknown. Any task may
// be destroyed at any point. Run one at a time, and keep the probe alive meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "async/task.h"
#include "base/result.h"
#include "base/time.h"
#include "page_bridge/host_settlement.h"
#include "page_settle/capture_admission.h"
#include "page_settle/settlement_coordinator.h"
#include "protocol/bridge_value.h"
#include "trace_broker/action_hold.h"

namespace galvertine::protocol {
class RpcPeer;
}
namespace galvertine::trace_broker {
class TraceBroker;
}

namespace galvertine::page_settle {

class BoundaryProbe;
class CaptureWindow;

struct ProbeSetup {
  std::shared_ptr<protocol::RpcPeer> peer;
  protocol::BridgeReference page;
  std::shared_ptr<SettlementCoordinator> coordinator;
  // Windows are traced only when there are both.
  std::shared_ptr<trace_broker::TraceBroker> trace_broker;
  std::optional<std::string> trace_context_key;
};

class SettlementProbe final : public page_bridge::HostSettlement {
 public:
  explicit SettlementProbe(const ProbeSetup& setup);
  ~SettlementProbe() override;

  // Opens a window that lasts 15 seconds, or until `deadline` if that is sooner, and binds the browser's trace to it.
  // A window that is open already keeps its trace and its answer; an observation gives it a new deadline.
  Task<TraceAdmission> admit_trace_capture(CapturePurpose purpose, base::Instant deadline);

  // Empty while no window is open.
  base::Deadline capture_deadline() const;

  // Closes the window, if one is open. Its trace is ended in the background.
  void finish_capture_cleanup();

  // Closes the window and waits for that background work, which goes on when the wait gives up.
  Task<CleanupWait> await_capture_cleanup(base::Duration limit);

  // For an action, before its first page call: waits for the trace work of the browser in the background, and holds
  // the pre-roll's expiry off until the hold is dropped (`TraceBroker::hold_for_action`). Holds nothing when the
  // page is not traced.
  Task<trace_broker::ActionHold> hold_trace_for_action(base::Deadline deadline);

  Task<Result<void, std::string>> trigger_trace(std::uint64_t window_ms) override;
  Task<Result<page_bridge::SettleOutcome, std::string>> settle_action_boundary(
      page_bridge::SettleRequest request) override;

 private:
  std::shared_ptr<SettlementCoordinator> coordinator_;
  std::unique_ptr<BoundaryProbe> boundary_;
  std::unique_ptr<CaptureWindow> window_;
};

}  // namespace galvertine::page_settle
