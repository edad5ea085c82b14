// Compares two pictures of a page, and tells the coordinator of each difference as if an event had reported it.
#pragma once

#include <cstdint>
#include <optional>

#include "base/time.h"
#include "page_settle/boundary/probe_capture.h"
#include "page_settle/settlement_coordinator.h"

namespace galvertine::page_settle {

enum class BaselineAge : std::uint8_t {
  // Taken by the running settle wait.
  Fresh,
  // Kept from an earlier one. The scan has scrolled since, so layout and viewport are expected to differ.
  Stored,
};

// A decoration that keeps moving counts as a change for half a second, and as noise from then on. That probation is
// the only state, and lasts from one comparison to the next.
class CaptureComparison {
 public:
  // Answers whether the page changed; noise is no change.
  bool note_host_boundary(SettlementCoordinator& coordinator, const ProbeCapture& baseline, BaselineAge age,
                          const ProbeCapture& current, base::Instant now = base::now());

 private:
  enum class Motion : std::uint8_t { None, Change, Noise };

  struct Probation {
    AnimationState animation;
    base::Instant since;
  };

  Motion judge_motion(const ProbeCapture& baseline, const ProbeCapture& current, base::Instant now);

  std::optional<Probation> probation_;
};

}  // namespace galvertine::page_settle
