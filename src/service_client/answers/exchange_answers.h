// The answers to the three retrieval exchanges. A reader's failure is the text of the first fault.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "action_effects/memory_effect.h"
#include "service_client/usage.h"

namespace galvertine::service_client {

struct RetrieveExchangeResult {
  // The service's memory of the retrieval so far. Opaque; it goes back with the next exchange.
  json::Value session;
  std::string message;
  // Whether some of what was asked for is still open.
  bool unresolved = false;
  std::optional<action_effects::MemoryEffectV1> memory_effect;
  Usage usage;
};

struct QueryMemoryResult {
  bool success = false;
  std::string message;
  Usage usage;
};

enum class Completion { Success, Unavailable, Failed };

struct FinalizeExchangeResult {
  // Empty when there was nothing to finalize; then there is no value and no reason either.
  std::optional<Completion> completion;
  // Never null on success. Otherwise null, or a validated "partial_retrieval" object.
  json::Value value;
  std::optional<std::string> reason;
  // Set exactly when the completion is `Unavailable` or `Failed`.
  std::optional<bool> retryable;
  std::vector<std::string> truncated_source_pages;
  Usage usage;
};

Result<RetrieveExchangeResult, std::string> read_retrieve_answer(json::View answer);
Result<QueryMemoryResult, std::string> read_query_memory_answer(json::View answer);
Result<FinalizeExchangeResult, std::string> read_finalize_answer(json::View answer);

}  // namespace galvertine::service_client
