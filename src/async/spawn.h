// Tasks that run on their own. They start on a later turn, in the order of spawning and in the spawner's context, and
// take their arguments by value. When the thread has no loop, or its loop is closing, they are dropped unstarted.
#pragma once

#include <list>
#include <memory>
#include <utility>

#include "async/task.h"

namespace galvertine::async {

namespace detail {
struct Fiber;
}  // namespace detail

// Owns a spawned task: destroying or overwriting the handle aborts it.
class [[nodiscard]] TaskHandle {
 public:
  TaskHandle() = default;
  TaskHandle(TaskHandle&&) noexcept = default;
  TaskHandle& operator=(TaskHandle other) noexcept {
    std::swap(fiber_, other.fiber_);
    return *this;
  }
  ~TaskHandle() { abort(); }

  bool is_running() const;

  // Destroys the task now. A task that aborts itself, directly or not, goes on to its next wait and is destroyed there.
  void abort();

  // Lets the task go on without an owner.
  void detach() { fiber_.reset(); }

  // Waits until the task has finished or been aborted. Abandoning the wait leaves the task alone.
  Task<> join() const;

 private:
  friend TaskHandle spawn(Task<> task);

  explicit TaskHandle(std::shared_ptr<detail::Fiber> fiber) : fiber_(std::move(fiber)) {}

  std::shared_ptr<detail::Fiber> fiber_;
};

TaskHandle spawn(Task<> task);

// Safe in a destructor. The task never delays the loop's end, which destroys it.
inline void spawn_detached(Task<> task) {
  spawn(std::move(task)).detach();
}

// Owns any number of spawned tasks, and aborts those that are left when it is destroyed.
class TaskSet {
 public:
  void spawn(Task<> task);
  void abort_all();

  // Waits until no task is left, including those spawned meanwhile.
  Task<> join_all();

 private:
  std::list<TaskHandle> tasks_;
  std::size_t prune_at_ = 0;
};

}  // namespace galvertine::async
