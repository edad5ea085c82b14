// The thread pool, for whatever blocks or can take more than a few milliseconds.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "async/task.h"

namespace galvertine::async {

// Which threads of the pool may run a job. Jobs that each build a value of many megabytes take the one thread of the
// Serial lane, in the order in which they were started, so that no two of them hold that much at once and each reuses
// the memory that the one before it freed.
enum class PoolLane { Any, Serial };

namespace detail {
class Scheduler;
}  // namespace detail

// Lets a pool job hand other jobs to the pool without waiting for them, to share its work out. Take it on the loop's
// thread. A job handed over while the loop closes may never run, so the one that hands it over must not count on it.
class PoolHandle {
 public:
  static PoolHandle current();

  // Runs `job` on a thread of the Any lane. Safe on any thread while the loop lives.
  void post(std::function<void()> job) const;

 private:
  explicit PoolHandle(detail::Scheduler& scheduler) : scheduler_(&scheduler) {}

  detail::Scheduler* scheduler_;
};

namespace detail {
// Runs `job` on a pool thread, and then, once the waiting task has been woken, `cleanup` on that thread.
Task<> run_job(std::function<void()> job, std::function<void()> cleanup = {}, PoolLane lane = PoolLane::Any);
}  // namespace detail

// Calls `function` on a pool thread and returns its result.
//
// An abandoned job still runs to its end, and its result is dropped. So the function must own all that it touches:
// capture by value, by move or through a shared_ptr to const, never by reference, and nothing that belongs to the loop.
// Its captures are destroyed on the pool thread once the result is on its way, which spares the loop the freeing of a
// large input, and the caller the wait for it.
template <class Function, class T = std::invoke_result_t<Function&>>
Task<T> run_on_pool(Function function, PoolLane lane = PoolLane::Any) {
  struct Job {
    std::optional<Function> function;
    std::optional<ValueOf<T>> result;
    std::exception_ptr exception;

    void run() noexcept {
      try {
        if constexpr (std::is_void_v<T>) {
          (*function)();
        } else {
          result.emplace((*function)());
        }
      } catch (...) {
        exception = std::current_exception();
      }
    }
  };

  const auto job = std::make_shared<Job>(std::move(function));
  co_await detail::run_job([job] { job->run(); }, [job] { job->function.reset(); }, lane);
  if (job->exception) std::rethrow_exception(job->exception);
  if constexpr (!std::is_void_v<T>) co_return std::move(*job->result);
}

}  // namespace galvertine::async
