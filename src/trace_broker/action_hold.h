// What an action holds while it acts on a page of the browser. Chrome keeps a page's calls waiting while it ends a
// trace, long enough for an element call's own timeout to run out; so an action starts once the broker has ended what
// it was ending in the background, and the pre-roll's expiry ends nothing until the action has let go.
#pragma once

#include <memory>

namespace galvertine::trace_broker {

class Tracer;

class [[nodiscard]] ActionHold {
 public:
  // Holds nothing: for a page whose browser is not traced.
  ActionHold() = default;
  ActionHold(ActionHold&& other) noexcept = default;
  ActionHold& operator=(ActionHold&&) = delete;
  ~ActionHold();

  // False when the wait for the background work gave up: at its bound, or at the caller's deadline.
  bool caught_up() const { return caught_up_; }

 private:
  friend class TraceBroker;

  explicit ActionHold(const std::shared_ptr<Tracer>& tracer);

  std::weak_ptr<Tracer> tracer_;
  bool caught_up_ = true;
};

}  // namespace galvertine::trace_broker
