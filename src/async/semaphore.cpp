/*
 * Keeps the permit count and the queue of claims in one shared state, which the semaphore, its
 * permits and its waiting tasks co-own, so none depends on another's lifetime.
 */
#include "async/semaphore.h"

#include "async/detail/waiter.h"
#include "async/timer.h"

namespace galvertine::async {

// While anyone waits, `available` is 0: a released permit goes straight to the first claim.
struct detail::SemaphoreState {
  std::size_t available;
  WaitQueue claims;
};

namespace {

struct Claim : detail::Waiter, std::suspend_always {
  explicit Claim(detail::WaitQueue& joined) : queue(joined) {}

  void await_suspend(std::coroutine_handle<> suspended) {
    suspend(suspended);
    queue.push_back(*this);
  }

  detail::WaitQueue& queue;
  Permit granted;
};

}  // namespace

void Permit::release() {
  if (!state_) return;
  if (state_->claims.empty()) {
    ++std::exchange(state_, nullptr)->available;
    return;
  }
  auto& claim = static_cast<Claim&>(state_->claims.front());
  // Moves the claim out of `claims`, so the next release serves the next one. With one permit held
  // by A, and B and C waiting, A's release wakes B and leaves `available` at 0.
  claim.wake();
  // The claim owns the permit from now on: if its task is destroyed before resuming, ~Permit
  // passes it on.
  claim.granted.state_ = std::move(state_);
}

Semaphore::Semaphore(std::size_t permits) : state_(std::make_shared<detail::SemaphoreState>(permits)) {}

std::size_t Semaphore::available() const {
  return state_->available;
}

std::optional<Permit> Semaphore::try_acquire() const {
  if (state_->available == 0) return std::nullopt;
  --state_->available;
  return Permit(state_);
}

Task<std::optional<Permit>> Semaphore::acquire_within(base::Duration timeout) const {
  return with_timeout(timeout, acquire());
}

Task<Permit> Semaphore::wait_for_permit(std::shared_ptr<detail::SemaphoreState> state) {
  if (state->available > 0) {
    --state->available;
    co_return Permit(std::move(state));
  }
  Claim claim(state->claims);
  co_await claim;
  co_return std::move(claim.granted);
}

}  // namespace galvertine::async
