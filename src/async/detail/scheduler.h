// The inside of the event loop, shared by the sources of this module only.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "async/detail/waiter.h"
#include "async/loop.h"
#include "async/pool.h"
#include "async/task.h"
#include "base/time.h"

namespace galvertine::async::detail {

// A spawned task: the root of a tree of tasks that await one another.
struct Fiber {
  enum class State { Live, AbortRequested, Ended };

  Task<> body;
  State state = State::Live;
  Waiter start;
  WaitQueue joiners;
  std::list<std::shared_ptr<Fiber>>::iterator position;
};

// The way into a loop from other threads, which may outlive it.
struct Inbox {
  std::mutex mutex;
  boost::asio::io_context* io = nullptr;
};

class Scheduler {
 public:
  using Timers = std::multimap<base::Instant, Waiter*>;

  // This thread's; null when it has no loop.
  static Scheduler* current();

  explicit Scheduler(TimeMode time_mode);
  ~Scheduler();

  // Resumes what is ready, then collects finished I/O and due timers.
  void run_turn();
  // Blocks until there may be something to do. Simulated time jumps to the next timer instead.
  void wait_for_work();
  bool has_ready_tasks() const { return !ready_.empty(); }

  void make_ready(Waiter& waiter, Urgency urgency);
  std::shared_ptr<Fiber> spawn(Task<> body);
  void abort(Fiber& fiber);
  Fiber* running() const { return running_; }

  boost::asio::thread_pool& pool(PoolLane lane);

  boost::asio::io_context io{1};
  const std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
  Timers timers;
  std::size_t external_work = 0;

 private:
  void resume(Waiter& waiter);
  void end(Fiber& fiber);

  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running_{io.get_executor()};
  std::optional<base::ManualClock> simulated_clock_;
  std::optional<boost::asio::thread_pool> pool_;
  std::optional<boost::asio::thread_pool> serial_pool_;
  std::list<std::shared_ptr<Fiber>> fibers_;
  WaitQueue ready_;
  Fiber* running_ = nullptr;
  bool closing_ = false;
};

}  // namespace galvertine::async::detail
