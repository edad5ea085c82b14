// Teardown never fails and never hangs: each step that needs the SDK gets a short time, and its outcome is ignored.
#pragma once

#include <utility>

#include "async/task.h"
#include "async/timer.h"
#include "base/time.h"

namespace galvertine::managed_browser {

inline constexpr base::Duration kTeardownStepTimeout = 1s;

// The time counts from the moment the returned task starts.
template <class T>
Task<> best_effort(Task<T> step, base::Duration timeout = kTeardownStepTimeout) {
  static_cast<void>(co_await async::with_timeout(timeout, std::move(step)));
}

}  // namespace galvertine::managed_browser
