// The event loop. All runtime state belongs to its one thread, so the code between two co_awaits is atomic.
//
// Nothing in this module is thread-safe except LoopHandle. Wake-ups are queued, never resumed inline.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "async/task.h"

namespace galvertine::async {

namespace detail {
class Scheduler;
struct Inbox;
}  // namespace detail

enum class TimeMode {
  Real,
  // For tests: base::now() stands still while anything can run, then jumps to the next timer.
  Simulated,
};

// The loop of the thread that constructs it.
class EventLoop {
 public:
  explicit EventLoop(TimeMode time_mode = TimeMode::Real);
  // Destroys the tasks that are left, newest first, and waits only for the pool jobs that have already begun.
  ~EventLoop();

  // Runs everything until `task` has finished; other tasks stay as they are then. An exception that escapes from any
  // spawned task is thrown from here.
  template <class T>
  T run(Task<T> task) {
    std::optional<ValueOf<T>> result;
    run_to_end(store_result(std::move(task), result));
    return static_cast<T>(std::move(*result));
  }

  // Runs until every task waits for a timer, another task or another thread. Pool jobs are waited for.
  void run_until_idle();

 private:
  template <class T>
  static Task<> store_result(Task<T> task, std::optional<ValueOf<T>>& result) {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      result.emplace();
    } else {
      result.emplace(co_await std::move(task));
    }
  }

  void run_to_end(Task<> task);

  std::unique_ptr<detail::Scheduler> scheduler_;
};

// Lets another thread hand work to a loop. It may outlive the loop.
class LoopHandle {
 public:
  static LoopHandle current();

  // Has the loop call `callback`, in the order of posting. False when the loop is gone.
  bool post(std::function<void()> callback) const;

 private:
  explicit LoopHandle(std::shared_ptr<detail::Inbox> inbox) : inbox_(std::move(inbox)) {}

  std::shared_ptr<detail::Inbox> inbox_;
};

// Held while a task waits for another thread. Simulated time does not pass meanwhile.
class [[nodiscard]] ExternalWork {
 public:
  ExternalWork();
  ExternalWork(const ExternalWork&) = delete;
  ExternalWork& operator=(const ExternalWork&) = delete;
  ~ExternalWork();
};

// Lets the tasks that are ready run first.
Task<> yield();

}  // namespace galvertine::async
