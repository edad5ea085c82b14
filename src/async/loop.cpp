/*
 * Offers the loop to tasks and to other threads. Turns and waits alternate until the main task
 * ends or the loop is idle; yield() and sleep_until() park a Waiter in their own frame for those
 * turns to resume. Pool jobs go out through Asio and come back as a callback posted to the loop,
 * so their wait queues are touched on the loop's thread alone.
 */
#include "async/loop.h"

#include <boost/asio/post.hpp>

#include "async/detail/scheduler.h"
#include "async/io.h"
#include "async/pool.h"
#include "async/spawn.h"
#include "async/timer.h"
#include "base/scope_exit.h"

namespace galvertine::async {

using detail::Scheduler;

EventLoop::EventLoop(TimeMode time_mode) : scheduler_(std::make_unique<Scheduler>(time_mode)) {}

EventLoop::~EventLoop() = default;

void EventLoop::run_to_end(Task<> task) {
  const TaskHandle main = spawn(std::move(task));
  for (scheduler_->run_turn(); main.is_running(); scheduler_->run_turn()) scheduler_->wait_for_work();
}

void EventLoop::run_until_idle() {
  // A pending timer alone does not keep this going.
  for (scheduler_->run_turn(); scheduler_->has_ready_tasks() || scheduler_->external_work > 0; scheduler_->run_turn()) {
    scheduler_->wait_for_work();
  }
}

LoopHandle LoopHandle::current() {
  return LoopHandle(Scheduler::current()->inbox);
}

bool LoopHandle::post(std::function<void()> callback) const {
  const std::lock_guard lock(inbox_->mutex);
  if (inbox_->io == nullptr) return false;
  boost::asio::post(*inbox_->io, std::move(callback));
  return true;
}

ExternalWork::ExternalWork() {
  ++Scheduler::current()->external_work;
}

ExternalWork::~ExternalWork() {
  --Scheduler::current()->external_work;
}

Task<> yield() {
  struct Requeue : std::suspend_always {
    void await_suspend(std::coroutine_handle<> suspended) {
      waiter.suspend(suspended);
      // Goes to the back of the ready queue at once, behind those already there.
      waiter.wake();
    }
    detail::Waiter waiter;
  };
  co_await Requeue();
}

Task<> sleep_until(base::Instant instant) {
  struct Alarm : std::suspend_always {
    void await_suspend(std::coroutine_handle<> suspended) {
      waiter.suspend(suspended);
      unexpired.push_back(waiter);
    }
    detail::WaitQueue unexpired;  // Holds the waiter for as long as the timer table does.
    detail::Waiter waiter;
  } alarm;

  Scheduler::Timers& timers = Scheduler::current()->timers;
  const auto entry = timers.emplace(instant, &alarm.waiter);
  // Declared after `alarm`, so it runs while the waiter still exists. Once the timer has fired,
  // run_turn() has extracted the entry and wake() has emptied `unexpired`; erasing then would use
  // a dead iterator.
  const base::ScopeExit cancel([&] {
    if (!alarm.unexpired.empty()) timers.erase(entry);
  });
  co_await alarm;
}

Task<> sleep_for(base::Duration duration) {
  co_await sleep_until(base::from_now(duration));
}

PoolHandle PoolHandle::current() {
  Scheduler& scheduler = *Scheduler::current();
  scheduler.pool(PoolLane::Any);  // It is made on the loop's thread, once.
  return PoolHandle(scheduler);
}

void PoolHandle::post(std::function<void()> job) const {
  boost::asio::post(scheduler_->pool(PoolLane::Any), std::move(job));
}

boost::asio::io_context& io_context() {
  return Scheduler::current()->io;
}

Task<> detail::run_job(std::function<void()> job, std::function<void()> cleanup, PoolLane lane) {
  const ExternalWork waiting;
  // The task's frame is the lasting owner; once the task is destroyed, the callback's lock() fails
  // and nobody is woken.
  const auto finished = std::make_shared<WaitQueue>();
  auto work = [job = std::move(job), cleanup = std::move(cleanup), context = base::current_context(),
               loop = LoopHandle::current(), waiters = std::weak_ptr(finished)]() mutable {
    const base::ContextScope scope(std::move(context));
    // Destroys the job's captures before the wake-up is posted.
    std::exchange(job, nullptr)();
    loop.post([waiters] {
      if (const auto queue = waiters.lock()) queue->wake_all();
    });
    if (cleanup) std::exchange(cleanup, nullptr)();
  };
  boost::asio::post(Scheduler::current()->pool(lane), std::move(work));
  // No wake-up can slip by before this wait: the callback runs on this thread, which is busy here
  // until the task suspends.
  co_await finished->wait();
}

}  // namespace galvertine::async
