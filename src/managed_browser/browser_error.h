// How the managed browser fails. The runtime widens this into the error of an SDK method.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "async/cancellation.h"
#include "async/task.h"
#include "base/result.h"
#include "protocol/rpc_error.h"

namespace galvertine::managed_browser {

// The caller's input is wrong.
struct InvalidParams {
  std::string detail;
};

// A browser or context could not be brought, or kept, under the runtime's policy.
struct BrowserPolicy {
  std::string detail;
};

using async::Cancelled;

using BrowserError = std::variant<InvalidParams, protocol::RpcError, BrowserPolicy, Cancelled>;

template <class T>
using BrowserResult = Result<T, BrowserError>;
template <class T>
using BrowserTask = Task<BrowserResult<T>>;

// For the steps that report a failure as a display text.
template <class T>
BrowserResult<T> or_policy_failure(Result<T, std::string> result) {
  return map_error(std::move(result), [](std::string text) { return BrowserError(BrowserPolicy{std::move(text)}); });
}

inline BrowserResult<void> check_cancellation(const async::CancellationSignal& cancellation) {
  if (cancellation.is_cancelled()) return fail(Cancelled{});
  return {};
}

// Such as "managed browser policy failed: " and the detail.
std::string error_text(const BrowserError& error);

}  // namespace galvertine::managed_browser
