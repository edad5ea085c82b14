// Why a step inside the executor failed. It never leaves the module: its text ends up in an ActionResult.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "async/task.h"
#include "base/result.h"
#include "protocol/rpc_error.h"

namespace galvertine::executor {

class ExecutorError {
 public:
  // The failures that a handler treats apart from the rest. `TargetChanged`: the element stood for its target no more
  // as it was acted on, and nothing was done to it.
  enum class Cause { Other, OffsetOutOfBounds, PointCovered, ControlDisabled, ClickMissed, TargetChanged };

  ExecutorError(const protocol::RpcError& error) : text_(error.text()) {}

  static ExecutorError message(std::string text, Cause cause = Cause::Other) { return {std::move(text), cause}; }
  static ExecutorError unexpected_result(std::string_view text) {
    return message("unexpected bridge result: " + std::string(text));
  }
  static ExecutorError element_not_found() { return message("Element not found"); }

  const std::string& text() const { return text_; }
  Cause cause() const { return cause_; }

 private:
  ExecutorError(std::string text, Cause cause) : text_(std::move(text)), cause_(cause) {}

  std::string text_;
  Cause cause_ = Cause::Other;
};

template <class T = void>
using ExecutorResult = Result<T, ExecutorError>;

template <class T = void>
using ExecutorTask = Task<ExecutorResult<T>>;

}  // namespace galvertine::executor
