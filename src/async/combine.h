// Running several tasks at once, inside the awaiting task: destroying that destroys them all.
#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "async/task.h"

namespace galvertine::async {

namespace detail {

// Starts tasks and resumes its awaiter when `needed` of them have finished.
class Countdown final : Completion {
 public:
  explicit Countdown(std::size_t needed) : needed_(needed) {}

  // Runs the task up to its first wait, unless enough tasks have finished already.
  template <class T>
  void start(Task<T>& task) {
    if (needed_ == 0) return;
    const base::ContextScope keep(base::current_context());
    TaskAccess::prepare(task, this).resume();
  }

  bool await_ready() const { return needed_ == 0; }
  void await_suspend(std::coroutine_handle<> awaiter) { awaiter_ = awaiter; }
  void await_resume() const {}

 private:
  std::coroutine_handle<> task_finished() noexcept override {
    return --needed_ == 0 && awaiter_ ? awaiter_ : std::noop_coroutine();
  }

  std::size_t needed_;
  std::coroutine_handle<> awaiter_;
};

template <class Outcome, std::size_t Index = 0, class Tasks>
Outcome take_winner(Tasks& tasks) {
  if constexpr (Index + 1 < std::tuple_size_v<Tasks>) {
    if (!TaskAccess::finished(std::get<Index>(tasks))) return take_winner<Outcome, Index + 1>(tasks);
  }
  return Outcome(std::in_place_index<Index>, TaskAccess::take_result(std::get<Index>(tasks)));
}

}  // namespace detail

// The result of the first task to finish, at that task's index. The others are destroyed before this returns, and take
// no step after the winner's last.
//
// Ties go by argument order: the tasks start in that order, and none starts once one has finished. After that, tasks
// resume in the order in which they were woken.
template <class... T>
Task<std::variant<ValueOf<T>...>> race(Task<T>... tasks) {
  detail::Countdown first(1);
  std::tuple runners(std::move(tasks)...);
  std::apply([&](auto&... runner) { (first.start(runner), ...); }, runners);
  co_await first;
  co_return detail::take_winner<std::variant<ValueOf<T>...>>(runners);
}

// The results of all the tasks, which start in argument order.
template <class... T>
Task<std::tuple<ValueOf<T>...>> join(Task<T>... tasks) {
  detail::Countdown all(sizeof...(T));
  (all.start(tasks), ...);
  co_await all;
  co_return std::tuple<ValueOf<T>...>{detail::TaskAccess::take_result(tasks)...};
}

template <class T>
Task<std::vector<ValueOf<T>>> join_all(std::vector<Task<T>> tasks) {
  detail::Countdown all(tasks.size());
  for (Task<T>& task : tasks) all.start(task);
  co_await all;
  std::vector<ValueOf<T>> results;
  results.reserve(tasks.size());
  for (Task<T>& task : tasks) results.push_back(detail::TaskAccess::take_result(task));
  co_return results;
}

// A task that never finishes: the side of a race that is switched off.
inline Task<> never() {
  co_await std::suspend_always();
}

}  // namespace galvertine::async
