// Locks that are held across a wait, first come first served. State that is used between two waits needs none.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "async/task.h"
#include "base/time.h"

namespace galvertine::async {

namespace detail {
struct SemaphoreState;
}  // namespace detail

// Given back when it is destroyed. It may move to another task, and may outlive its semaphore.
class [[nodiscard]] Permit {
 public:
  Permit() = default;
  Permit(Permit&&) noexcept = default;
  Permit& operator=(Permit other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Permit() { release(); }

  explicit operator bool() const { return state_ != nullptr; }
  void release();

 private:
  friend class Semaphore;

  explicit Permit(std::shared_ptr<detail::SemaphoreState> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::SemaphoreState> state_;
};

class Semaphore {
 public:
  explicit Semaphore(std::size_t permits);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  std::size_t available() const;

  // An abandoned wait gives up its place, and passes on a permit that it had already been granted.
  Task<Permit> acquire() const { return wait_for_permit(state_); }
  Task<std::optional<Permit>> acquire_within(base::Duration timeout) const;
  // Never overtakes a waiter.
  std::optional<Permit> try_acquire() const;

 private:
  static Task<Permit> wait_for_permit(std::shared_ptr<detail::SemaphoreState> state);

  std::shared_ptr<detail::SemaphoreState> state_;
};

class Mutex : public Semaphore {
 public:
  Mutex() : Semaphore(1) {}
};

}  // namespace galvertine::async
