// What the service says that an answer used and cost. Whatever is missing or malformed counts as nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "json/view.h"

namespace galvertine::service_client {

struct TokenUsage {
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t cached_input_tokens = 0;

  bool operator==(const TokenUsage&) const = default;
};

// Of one answer, or the total of many.
struct Usage {
  TokenUsage tokens;
  // Finite and not negative; empty while no answer has named a cost.
  std::optional<double> cost_usd;

  // The token counts saturate.
  Usage& operator+=(const Usage& other);
};

TokenUsage read_token_usage(json::View usage);
std::optional<double> read_cost_usd(json::View cost_estimate);

// Reads an answer's "usage" and "costEstimate".
Usage read_usage(json::View answer);

}  // namespace galvertine::service_client
