// The probation of a main document. A page may load, look finished and redirect seconds later, so a wait can ask that
// a document has stood for a while before it is trusted. A document passes once; a new one, or new doubt about the
// event stream, starts the time again.
#pragma once

#include <algorithm>
#include <optional>

#include "base/time.h"

namespace galvertine::page_settle {

class ConfirmationHold {
 public:
  // Starts timing the document, unless that has begun.
  void mark_baseline(base::Instant now) {
    if (!baseline_) baseline_ = now;
  }
  bool has_baseline() const { return baseline_.has_value(); }

  // The longest hold ever asked for applies.
  void require(base::Duration hold, base::Instant now) {
    length_ = std::max(length_, hold);
    if (hold != base::Duration::zero()) mark_baseline(now);
  }

  // Whether a hold was asked for that the document has not passed yet.
  bool is_open() const { return length_ != base::Duration::zero() && !confirmed_; }
  bool is_met(base::Instant now) const { return !is_open() || base::elapsed_since(*baseline_, now) >= length_; }

  void confirm() { confirmed_ = length_ != base::Duration::zero(); }

  void revoke(base::Instant now) {
    confirmed_ = false;
    if (baseline_) baseline_ = now;
  }

 private:
  base::Duration length_{};
  std::optional<base::Instant> baseline_;  // present whenever the length is not zero
  bool confirmed_ = false;
};

}  // namespace galvertine::page_settle
