// A guard for clean-up that must run however a scope ends, including by the destruction of its task.
#pragma once

#include <optional>
#include <utility>

namespace galvertine::base {

template <class Action>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(Action action) : action_(std::move(action)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (action_) (*action_)();
  }

  void dismiss() { action_.reset(); }

 private:
  std::optional<Action> action_;
};

}  // namespace galvertine::base
