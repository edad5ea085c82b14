// The time that a run of trace steps may still spend waiting for Chrome. The caller owns it; each step takes off what
// it used, and a step that fails takes all, so that the later ones give up without touching Chrome.
#pragma once

#include <algorithm>

#include "base/time.h"

namespace galvertine::trace_broker {

inline constexpr base::Duration kTracingCommandLimit = 5s;
inline constexpr base::Duration kTraceCompletionLimit = 8s;
// Enough to end one trace.
inline constexpr base::Duration kFullTraceBudget = kTracingCommandLimit + kTraceCompletionLimit;

// Without a deadline, more than any wait needs.
inline base::Duration time_left(base::Deadline deadline) {
  return base::remaining_until(deadline.value_or(base::Instant::max()));
}

class TraceBudget {
 public:
  TraceBudget() = default;
  explicit TraceBudget(base::Duration remaining) : remaining_(remaining) {}

  base::Duration remaining() const { return remaining_; }

  // How long a step with this limit of its own may take.
  base::Duration allowance(base::Duration limit, base::Deadline deadline) const {
    return std::min({remaining_, limit, time_left(deadline)});
  }

  // How long starting a trace may take. Zero when the trace could not run for any useful time.
  base::Duration start_allowance(base::Deadline deadline) const {
    constexpr base::Duration kReserve = 100ms;
    return std::clamp(std::min(remaining_, time_left(deadline)) - kReserve, base::Duration::zero(),
                      kTracingCommandLimit);
  }

  void spend_since(base::Instant start) { remaining_ -= std::min(remaining_, base::elapsed_since(start)); }
  void exhaust() { remaining_ = base::Duration::zero(); }

 private:
  base::Duration remaining_ = kFullTraceBudget;
};

}  // namespace galvertine::trace_broker
