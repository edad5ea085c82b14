// A settlement that answers at once, and remembers what it was asked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "page_bridge/host_settlement.h"

namespace galvertine::testing {

// Both calls record their argument and finish without suspending. Tests set the public fields to
// choose the answer; a `failure` takes precedence over `outcome` and stays in force until it is
// reset.
class FakeSettlement final : public page_bridge::HostSettlement {
 public:
  Task<Result<void, std::string>> trigger_trace(std::uint64_t window_ms) override {
    trace_budgets.push_back(window_ms);
    co_return {};
  }

  Task<Result<page_bridge::SettleOutcome, std::string>> settle_action_boundary(
      page_bridge::SettleRequest request) override {
    requests.push_back(request);
    // Runs after the request is recorded but before the answer is chosen, so it can still change
    // `failure` or `outcome` for this call.
    if (before_answer) before_answer();
    if (failure) co_return fail(*failure);
    co_return outcome;
  }

  page_bridge::SettleOutcome outcome{
      .end_generation = 1, .coverage_known = true, .status = page_bridge::SettleStatus::Stable};
  std::optional<std::string> failure;
  std::function<void()> before_answer;

  std::vector<std::uint64_t> trace_budgets;
  std::vector<page_bridge::SettleRequest> requests;
};

}  // namespace galvertine::testing
