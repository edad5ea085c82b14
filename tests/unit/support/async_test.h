// A fixture for code that waits. Time is simulated: it stands still while anything can run, then jumps to the next
// timer, so a minute's back-off takes microseconds.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <gmock/gmock.h>

#include "async/combine.h"
#include "async/loop.h"
#include "async/spawn.h"
#include "async/timer.h"
#include "base/time.h"

namespace galvertine::testing {

// A task in the background of a test. Destroying this cancels it.
template <class T>
class Started {
 public:
  explicit Started(Task<T> task) : handle_(async::spawn(keep_result(std::move(task), result_))) {}

  bool done() const { return result_->has_value(); }
  async::ValueOf<T>& result() { return result_->value(); }
  void abort() { handle_.abort(); }
  Task<> join() const { return handle_.join(); }

 private:
  using Slot = std::optional<async::ValueOf<T>>;

  static Task<> keep_result(Task<T> task, std::shared_ptr<Slot> slot) {
    slot->emplace(std::get<0>(co_await async::join(std::move(task))));
  }

  std::shared_ptr<Slot> result_ = std::make_shared<Slot>();
  async::TaskHandle handle_;
};

class AsyncTest : public ::testing::Test {
 protected:
  explicit AsyncTest(async::TimeMode time_mode = async::TimeMode::Simulated) : loop_(time_mode) {}

  // Runs the task to its end.
  template <class T>
  T run(Task<T> task) {
    return loop_.run(std::move(task));
  }

  // Runs the task as far as it gets without time passing.
  template <class T>
  Started<T> start(Task<T> task) {
    Started<T> started(std::move(task));
    run_until_idle();
    return started;
  }

  void run_until_idle() { loop_.run_until_idle(); }

  void advance(base::Duration duration) {
    run(async::sleep_for(duration));
    run_until_idle();
  }

  // Since the test began.
  base::Duration elapsed() const { return base::elapsed_since(began_); }

 private:
  async::EventLoop loop_;
  base::Instant began_ = base::now();
};

}  // namespace galvertine::testing
