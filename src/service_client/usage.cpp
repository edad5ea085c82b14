#include "service_client/usage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numbers.h"

namespace galvertine::service_client {

Usage& Usage::operator+=(const Usage& other) {
  for (const auto counter : {&TokenUsage::input_tokens, &TokenUsage::output_tokens, &TokenUsage::cached_input_tokens}) {
    tokens.*counter = base::saturating_add(tokens.*counter, other.tokens.*counter);
  }
  if (other.cost_usd) cost_usd = std::min(cost_usd.value_or(0) + *other.cost_usd, std::numeric_limits<double>::max());
  return *this;
}

TokenUsage read_token_usage(json::View usage) {
  const std::uint64_t cache_reads = usage["inputTokenDetails"]["cacheReadTokens"].uint64().value_or(0);
  return {
      .input_tokens = usage["inputTokens"].uint64().value_or(0),
      .output_tokens = usage["outputTokens"].uint64().value_or(0),
      .cached_input_tokens = usage["cachedInputTokens"].uint64().value_or(cache_reads),
  };
}

std::optional<double> read_cost_usd(json::View cost_estimate) {
  auto cost = cost_estimate["totalUsd"].number();
  if (!cost) cost = cost_estimate["costUsd"].number();
  if (!cost || !std::isfinite(*cost) || *cost < 0) return std::nullopt;
  return std::abs(*cost);
}

Usage read_usage(json::View answer) {
  return {read_token_usage(answer["usage"]), read_cost_usd(answer["costEstimate"])};
}

}  // namespace galvertine::service_client
