// What every wait is made of. A Waiter is a suspended coroutine's place in one queue: first that of the thing it waits
// for, then the loop's ready queue. It lives in the coroutine's frame and leaves its queue when it is destroyed, which
// is why a task can be destroyed at any wait, even between its wake-up and its resumption.
#pragma once

#include <coroutine>

#include "base/context.h"

namespace galvertine::async::detail {

struct Fiber;

// A link of a circular list.
class Link {
 public:
  Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link() { unlink(); }

  Link& next() const { return *next_; }

  void unlink() {
    previous_->next_ = next_;
    next_->previous_ = previous_;
    previous_ = next_ = this;
  }

  void move_before(Link& position) {
    if (&position == this) return;
    unlink();
    previous_ = position.previous_;
    next_ = &position;
    previous_->next_ = position.previous_ = this;
  }

 private:
  Link* previous_ = this;
  Link* next_ = this;
};

enum class Urgency { InTurn, AheadOfOthers };

struct Waiter : Link {
  // Remembers the coroutine, with the spawned task and the context that it runs in.
  void suspend(std::coroutine_handle<> suspended);
  // Moves to the ready queue.
  void wake(Urgency urgency = Urgency::InTurn);

  std::coroutine_handle<> coroutine;
  Fiber* fiber = nullptr;
  base::Context context;
};

// First come, first served. Waiters that outlive the queue are never woken.
class WaitQueue {
 public:
  struct Awaiter : std::suspend_always {
    explicit Awaiter(WaitQueue& joined) : queue(joined) {}
    void await_suspend(std::coroutine_handle<> suspended) {
      waiter.suspend(suspended);
      queue.push_back(waiter);
    }

    WaitQueue& queue;
    Waiter waiter;
  };

  WaitQueue() = default;
  ~WaitQueue() {
    while (!empty()) front().unlink();
  }

  bool empty() const { return &ends_.next() == &ends_; }
  Waiter& front() const { return static_cast<Waiter&>(ends_.next()); }
  void push_back(Waiter& waiter) { waiter.move_before(ends_); }
  void push_front(Waiter& waiter) { waiter.move_before(ends_.next()); }

  Awaiter wait() { return Awaiter(*this); }
  void wake_all(Urgency urgency = Urgency::InTurn) {
    while (!empty()) front().wake(urgency);
  }

 private:
  Link ends_;
};

}  // namespace galvertine::async::detail
