// How the loop ends, and the race against cancellation and the deadline in which each of its steps runs.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "agent/operation_error.h"
#include "async/cancellation.h"
#include "async/timer.h"
#include "base/time.h"

namespace galvertine::agent {

// A normal end. Only an accepted "done" is a success.
struct StopReason {
  std::string reason;
  bool success = false;
};

// Travels as the error of every part of the loop, since either kind ends it.
using LoopExit = std::variant<StopReason, OperationError>;

template <class T = void>
using LoopResult = Result<T, LoopExit>;

class StepGuard {
 public:
  StepGuard(async::CancellationSignal cancellation, base::Instant deadline)
      : cancellation_(std::move(cancellation)), deadline_(deadline) {}

  static StopReason timeout_reached() { return {.reason = "Timeout reached"}; }

  base::Instant deadline() const { return deadline_; }

  LoopResult<> check_cancellation() const {
    if (cancellation_.is_cancelled()) return fail(OperationError(Cancelled{}));
    return {};
  }

  // Cancellation goes before the deadline.
  LoopResult<> check_interruption() const {
    TRY(check_cancellation());
    if (base::has_passed(deadline_)) return fail(timeout_reached());
    return {};
  }

  // An interruption wins over a step that finishes at the same moment, and that step's result is dropped.
  template <class T>
  Task<LoopResult<async::ValueOf<T>>> run(Task<T> step) const {
    CO_TRY(check_interruption());
    auto first = co_await async::race(cancellation_.wait_cancelled(), async::sleep_until(deadline_), std::move(step));
    CO_TRY(check_interruption());
    co_return std::get<2>(std::move(first));
  }

  // A step's own failure ends the loop too.
  template <class T>
  Task<LoopResult<T>> run_fallible(OperationTask<T> step) const {
    co_return CO_TRY(CO_TRY(co_await run(std::move(step))));
  }

 private:
  async::CancellationSignal cancellation_;
  base::Instant deadline_;
};

}  // namespace galvertine::agent
