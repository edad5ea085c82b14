// Takes pictures of one page for the settle waits of an operation, each over a CDP session of its own.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "async/task.h"
#include "base/result.h"
#include "base/time.h"
#include "page_settle/boundary/capture_comparison.h"
#include "page_settle/boundary/probe_capture.h"
#include "page_settle/probe_failure.h"
#include "page_settle/settlement_coordinator.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::page_settle {

struct NoBaseline {};
// The capture that should have made the baseline failed.
struct UnavailableBaseline {};
using BoundaryBaseline = std::variant<NoBaseline, UnavailableBaseline, ProbeCapture>;

// What one picture leaves for the next. It lasts as long as the capture window.
struct BoundaryMemory {
  BoundaryBaseline baseline;
  std::optional<AccessibilityCacheEntry> accessibility;
  // What reading the tree cost the picture that kept `accessibility`.
  base::Duration accessibility_elapsed{};
};

class BoundaryProbe {
 public:
  BoundaryProbe(std::shared_ptr<protocol::RpcPeer> peer, protocol::BridgeReference page,
                SettlementCoordinator& coordinator)
      : peer_(std::move(peer)), page_(std::move(page)), coordinator_(coordinator) {}

  // Takes a picture by the deadline and makes it the memory's baseline. A failure is also recorded as a page change.
  Task<Result<ProbeCapture, ProbeFailure>> open_boundary_probe(BoundaryMemory& memory, base::Instant deadline);

  // Records the differences on the coordinator, and answers whether the page changed.
  bool note_host_boundary(const ProbeCapture& baseline, BaselineAge age, const ProbeCapture& current) {
    return comparison_.note_host_boundary(coordinator_, baseline, age, current);
  }

 private:
  Task<Result<ProbeCapture, ProbeFailure>> capture(BoundaryMemory& memory, base::Instant deadline);

  std::shared_ptr<protocol::RpcPeer> peer_;
  protocol::BridgeReference page_;
  SettlementCoordinator& coordinator_;
  CaptureComparison comparison_;
};

}  // namespace galvertine::page_settle
