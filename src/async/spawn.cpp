#include "async/spawn.h"

#include "async/detail/scheduler.h"

namespace galvertine::async {
namespace {

using detail::Fiber;
using detail::Scheduler;

bool is_live(const std::shared_ptr<Fiber>& fiber) {
  return fiber && fiber->state != Fiber::State::Ended;
}

Task<> wait_for_end(std::shared_ptr<Fiber> fiber) {
  if (is_live(fiber)) co_await fiber->joiners.wait();
}

}  // namespace

bool TaskHandle::is_running() const {
  return is_live(fiber_);
}

void TaskHandle::abort() {
  if (is_live(fiber_)) Scheduler::current()->abort(*fiber_);
}

Task<> TaskHandle::join() const {
  return wait_for_end(fiber_);
}

TaskHandle spawn(Task<> task) {
  Scheduler* const scheduler = Scheduler::current();
  return TaskHandle(scheduler != nullptr ? scheduler->spawn(std::move(task)) : nullptr);
}

void TaskSet::spawn(Task<> task) {
  // Ended tasks are swept out whenever the list has doubled, which costs constant time a task.
  if (tasks_.size() >= prune_at_) {
    tasks_.remove_if([](const TaskHandle& handle) { return !handle.is_running(); });
    prune_at_ = 2 * tasks_.size() + 1;
  }
  tasks_.push_back(async::spawn(std::move(task)));
}

void TaskSet::abort_all() {
  // The tasks' destructors may spawn into this set, so they do not run while it is being changed.
  const std::list<TaskHandle> aborted = std::exchange(tasks_, {});
}

Task<> TaskSet::join_all() {
  while (!tasks_.empty()) {
    if (tasks_.front().is_running()) {
      co_await tasks_.front().join();
    } else {
      tasks_.pop_front();
    }
  }
}

}  // namespace galvertine::async
