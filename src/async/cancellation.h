// The "stop" flag of one SDK request. Setting it abandons nothing by itself: the steps that race it decide.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "async/combine.h"
#include "async/detail/waiter.h"
#include "async/task.h"

namespace galvertine::async {

// The failure of a step that stopped because the signal was set.
struct Cancelled {
  static std::string text() { return "request was cancelled"; }
};

// Copies share one flag.
class CancellationSignal {
 public:
  bool is_cancelled() const { return state_->cancelled; }

  // The waiters resume before any other task, so that work raced against the signal takes no further step.
  void signal_cancellation() const {
    state_->cancelled = true;
    state_->waiters.wake_all(detail::Urgency::AheadOfOthers);
  }

  Task<> wait_cancelled() const { return wait(state_); }

 private:
  struct State {
    bool cancelled = false;
    detail::WaitQueue waiters;
  };

  static Task<> wait(std::shared_ptr<State> state) {
    if (!state->cancelled) co_await state->waiters.wait();
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The task's result, or nothing when the signal came first and the task was destroyed. The signal wins a tie, and the
// task does not start when it is already set.
template <class T>
Task<std::optional<ValueOf<T>>> unless_cancelled(CancellationSignal signal, Task<T> task) {
  auto outcome = co_await race(signal.wait_cancelled(), std::move(task));
  if (outcome.index() == 0) co_return std::nullopt;
  co_return std::optional<ValueOf<T>>(std::in_place, std::get<1>(std::move(outcome)));
}

}  // namespace galvertine::async
