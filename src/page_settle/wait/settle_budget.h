// The time that one settle wait may take. Two limits apply: its quiet waits share a total, and everything, the
// pictures of the page and the trace commands included, must be over by an end.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/time.h"

namespace galvertine::page_settle {

class SettleBudget {
 public:
  SettleBudget(std::uint64_t total_ms, base::Deadline deadline)
      : deadline_(deadline),
        end_(deadline.value_or(base::from_now(base::from_millis(total_ms)))),
        total_ms_(total_ms) {}

  base::Deadline deadline() const { return deadline_; }
  base::Instant end() const { return end_; }
  base::Duration time_to_end() const { return base::remaining_until(end_); }
  bool has_ended() const { return ms_to_end() == 0; }

  // How long the next quiet wait may last, in whole milliseconds.
  base::Duration left() const { return base::from_millis(std::min(total_ms_ - spent_ms_, ms_to_end())); }
  bool is_exhausted() const { return left() == base::Duration::zero(); }

  void spend(std::uint64_t waited_ms) { spent_ms_ += std::min(waited_ms, total_ms_ - spent_ms_); }
  std::uint64_t spent_ms() const { return spent_ms_; }

 private:
  std::uint64_t ms_to_end() const { return base::to_millis(base::remaining_until(end_)); }

  base::Deadline deadline_;
  base::Instant end_;
  std::uint64_t total_ms_;
  std::uint64_t spent_ms_ = 0;
};

}  // namespace galvertine::page_settle
