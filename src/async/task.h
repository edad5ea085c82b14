// Task<T>: a lazy, move-only coroutine. It starts when it is awaited or spawned.
//
// Destroying a task cancels it: it stops at its current wait, and its locals and the tasks it awaits unwind. So a task
// may end at any co_await, and whatever must be undone belongs in a destructor.
//
// A reference or view parameter must outlive the task. That is given when the call is awaited in the same expression;
// a task that is stored or spawned takes its arguments by value.
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/context.h"

namespace galvertine::async {

template <class T = void>
class Task;

// T as something that can be stored.
template <class T>
using ValueOf = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

namespace detail {

// Told when a task has finished; names the coroutine that runs next.
class Completion {
 public:
  virtual std::coroutine_handle<> task_finished() noexcept = 0;

 protected:
  ~Completion() = default;
};

struct PromiseBase {
  struct FinalAwaiter : std::suspend_always {
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> finished) noexcept {
      Completion* const next = finished.promise().completion;
      return next != nullptr ? next->task_finished() : std::noop_coroutine();
    }
  };

  std::suspend_always initial_suspend() noexcept { return {}; }
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { exception = std::current_exception(); }

  Completion* completion = nullptr;
  std::exception_ptr exception;
};

template <class T>
struct Promise : PromiseBase {
  Task<T> get_return_object() { return Task<T>(*this); }

  void return_value(T&& result) { value.emplace(std::move(result)); }
  template <class From>
    requires std::is_convertible_v<From, T>
  void return_value(From&& result) {
    value.emplace(std::forward<From>(result));
  }

  std::optional<T> value;
};

template <>
struct Promise<void> : PromiseBase {
  Task<> get_return_object();
  void return_void() {}
};

// The controls of a task, for the loop and the combinators.
struct TaskAccess {
  // Returns the handle whose resumption starts the task.
  template <class T>
  static std::coroutine_handle<> prepare(Task<T>& task, Completion* completion) {
    task.handle_.promise().completion = completion;
    return task.handle_;
  }

  template <class T>
  static bool finished(const Task<T>& task) {
    return task.handle_.done();
  }

  template <class T>
  static ValueOf<T> take_result(Task<T>& task) {
    Promise<T>& promise = task.handle_.promise();
    if (promise.exception) std::rethrow_exception(promise.exception);
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*promise.value);
    }
  }
};

template <class T>
class TaskAwaiter final : public std::suspend_always, Completion {
 public:
  explicit TaskAwaiter(Task<T> task) : task_(std::move(task)) {}

  std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) {
    caller_ = caller;
    return TaskAccess::prepare(task_, this);
  }
  T await_resume() { return static_cast<T>(TaskAccess::take_result(task_)); }

 private:
  std::coroutine_handle<> task_finished() noexcept override { return caller_; }

  Task<T> task_;
  std::coroutine_handle<> caller_;
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;

  Task() = default;
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Task& operator=(Task other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~Task() {
    if (!handle_) return;
    // The scopes of an unfinished task unwind to its own context, which is not that of whoever destroys it.
    const base::ContextScope keep(base::current_context());
    handle_.destroy();
  }

  detail::TaskAwaiter<T> operator co_await() && { return detail::TaskAwaiter<T>(std::move(*this)); }

 private:
  friend promise_type;
  friend detail::TaskAccess;

  explicit Task(promise_type& promise) : handle_(std::coroutine_handle<promise_type>::from_promise(promise)) {}

  std::coroutine_handle<promise_type> handle_;
};

inline Task<> detail::Promise<void>::get_return_object() {
  return Task<>(*this);
}

// Runs a task and drops its result, so that it can be spawned.
template <class T>
Task<> ignore_result(Task<T> task) {
  static_cast<void>(co_await std::move(task));
}

}  // namespace galvertine::async

namespace galvertine {
using async::Task;
}  // namespace galvertine
