/*
 * Drives one thread's event loop. A coroutine that waits leaves a Waiter in some queue; wake()
 * moves it to the ready queue, and run_turn() resumes it from there. Those queues hold bare links,
 * while the shared_ptr in `fibers_` keeps a spawned task alive until end() takes it out. The
 * thread-local pointer ties waiters to their loop, so suspend them on its thread.
 */
#include "async/detail/scheduler.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "base/scope_exit.h"

namespace galvertine::async::detail {
namespace {

// Tasks that keep waking one another must not starve I/O and timers.
constexpr int kMaxResumptionsPerTurn = 64;
// Pool jobs may block on child processes, so even a small machine gets several threads.
constexpr unsigned kMinPoolThreads = 4;
constexpr unsigned kMaxPoolThreads = 8;

thread_local Scheduler* current_scheduler = nullptr;

}  // namespace

void Waiter::suspend(std::coroutine_handle<> suspended) {
  coroutine = suspended;
  fiber = current_scheduler->running();
  context = base::current_context();
}

void Waiter::wake(Urgency urgency) {
  // Unlinks even where no loop is left, since wake_all() repeats until its queue is empty.
  unlink();
  if (current_scheduler != nullptr) current_scheduler->make_ready(*this, urgency);
}

Scheduler* Scheduler::current() {
  return current_scheduler;
}

Scheduler::Scheduler(TimeMode time_mode) {
  if (current_scheduler != nullptr) throw std::logic_error("this thread already has an event loop");
  if (time_mode == TimeMode::Simulated) simulated_clock_.emplace();
  inbox->io = &io;
  current_scheduler = this;
}

Scheduler::~Scheduler() {
  // From here on spawn() returns null, so destructors of ending tasks can't refill the list.
  closing_ = true;
  while (!fibers_.empty()) end(*fibers_.back());
  for (auto* pool : {&pool_, &serial_pool_}) {
    if (!*pool) continue;
    (*pool)->stop();
    (*pool)->join();
  }
  current_scheduler = nullptr;
  // A post() on another thread holds this mutex while it uses `io`, so none can be halfway through
  // when `io` is destroyed.
  const std::lock_guard lock(inbox->mutex);
  inbox->io = nullptr;
}

void Scheduler::run_turn() {
  for (int i = 0; i < kMaxResumptionsPerTurn && !ready_.empty(); ++i) resume(ready_.front());
  // I/O goes first, so that an answer beats a time-out that fell due in the same turn.
  io.poll();
  for (const base::Instant now = base::now(); !timers.empty() && timers.begin()->first <= now;) {
    timers.extract(timers.begin()).mapped()->wake();
  }
}

void Scheduler::wait_for_work() {
  if (!ready_.empty()) return;
  // Here only a handler can bring news; `keep_running_` makes run_one() block rather than return
  // for lack of work.
  if (timers.empty() || (simulated_clock_ && external_work > 0)) {
    io.run_one();
  } else if (simulated_clock_) {
    simulated_clock_->advance_to(timers.begin()->first);
  } else {
    io.run_one_until(timers.begin()->first);
  }
}

void Scheduler::make_ready(Waiter& waiter, Urgency urgency) {
  if (urgency == Urgency::AheadOfOthers) {
    ready_.push_front(waiter);
  } else {
    ready_.push_back(waiter);
  }
}

void Scheduler::resume(Waiter& waiter) {
  waiter.unlink();
  // Read before resuming: the waiter may lie in the coroutine's frame, which can be gone
  // afterwards.
  Fiber& fiber = *waiter.fiber;
  const base::ContextScope context(std::move(waiter.context));
  running_ = &fiber;
  waiter.coroutine.resume();
  running_ = nullptr;

  if (TaskAccess::finished(fiber.body)) {
    const base::ScopeExit finish([&] { end(fiber); });
    // Rethrows what escaped the body; the guard above ends the fiber even then.
    TaskAccess::take_result(fiber.body);
  } else if (fiber.state == Fiber::State::AbortRequested) {
    end(fiber);
  }
}

std::shared_ptr<Fiber> Scheduler::spawn(Task<> body) {
  if (closing_) return nullptr;
  auto fiber = std::make_shared<Fiber>();
  fiber->body = std::move(body);
  fiber->position = fibers_.insert(fibers_.end(), fiber);
  fiber->start.suspend(TaskAccess::prepare(fiber->body, nullptr));
  // suspend() noted the spawning fiber, or null outside one, but this start belongs to the new
  // one.
  fiber->start.fiber = fiber.get();
  ready_.push_back(fiber->start);
  return fiber;
}

void Scheduler::abort(Fiber& fiber) {
  // A running coroutine can't be destroyed, so resume() ends it once it has suspended.
  if (&fiber == running_) {
    fiber.state = Fiber::State::AbortRequested;
  } else {
    end(fiber);
  }
}

void Scheduler::end(Fiber& fiber) {
  // The body's destructors may come back here, so the books are closed first.
  const std::shared_ptr<Fiber> keep = std::move(*fiber.position);
  fibers_.erase(fiber.position);
  fiber.state = Fiber::State::Ended;
  // A holder of the shared_ptr may keep the Fiber alive, and its start would then stay queued for
  // a destroyed coroutine.
  fiber.start.unlink();
  fiber.body = {};
  fiber.joiners.wake_all();
}

boost::asio::thread_pool& Scheduler::pool(PoolLane lane) {
  if (lane == PoolLane::Serial) {
    if (!serial_pool_) serial_pool_.emplace(1);
    return *serial_pool_;
  }
  // hardware_concurrency() may be 0: 0 or 2 gives 4 threads, 6 gives 6, 32 gives 8.
  if (!pool_) pool_.emplace(std::clamp(std::thread::hardware_concurrency(), kMinPoolThreads, kMaxPoolThreads));
  return *pool_;
}

}  // namespace galvertine::async::detail
