// Sleeping and time limits, on the clock of base::now(). A pending timer never delays the loop's end.
#pragma once

#include <optional>
#include <utility>

#include "async/combine.h"
#include "async/task.h"
#include "base/time.h"

namespace galvertine::async {

// Both let other tasks run, also when the time has already come.
Task<> sleep_until(base::Instant instant);
Task<> sleep_for(base::Duration duration);

// The task's result, or nothing when the deadline came first and the task was destroyed. The task starts even if the
// deadline has passed, and wins a tie.
template <class T>
Task<std::optional<ValueOf<T>>> with_deadline(base::Deadline deadline, Task<T> task) {
  auto outcome = co_await race(std::move(task), deadline ? sleep_until(*deadline) : never());
  if (outcome.index() != 0) co_return std::nullopt;
  co_return std::optional<ValueOf<T>>(std::in_place, std::get<0>(std::move(outcome)));
}

// The time counts from this call.
template <class T>
Task<std::optional<ValueOf<T>>> with_timeout(base::Duration timeout, Task<T> task) {
  return with_deadline(base::from_now(timeout), std::move(task));
}

}  // namespace galvertine::async
