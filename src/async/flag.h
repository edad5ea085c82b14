// Waiting for something to happen, with any number of waiters. Both objects must outlive their waits.
#pragma once

#include "async/detail/waiter.h"
#include "async/task.h"

namespace galvertine::async {

// Wakes those who are waiting at that moment. Test the condition and wait without a co_await in between.
class Notifier {
 public:
  void notify_all() { waiters_.wake_all(); }
  Task<> wait() const { co_await waiters_.wait(); }

 private:
  mutable detail::WaitQueue waiters_;
};

// Set once and never cleared.
class Flag {
 public:
  bool is_set() const { return is_set_; }

  void set() {
    is_set_ = true;
    waiters_.wake_all();
  }

  Task<> wait() const {
    if (!is_set_) co_await waiters_.wait();
  }

 private:
  bool is_set_ = false;
  mutable detail::WaitQueue waiters_;
};

}  // namespace galvertine::async
