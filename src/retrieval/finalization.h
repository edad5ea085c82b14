// What the service's finalize answer means to the user. A retrieve operation and an agent operation end alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/value.h"
#include "protocol/sdk/results.h"
#include "service_client/answers/exchange_answers.h"

namespace galvertine::retrieval {

struct RetrievalResult {
  // Null when the information was not available.
  json::Value value;
  protocol::RetrievalSummary summary;
};

// The service could not turn what was retrieved into a result. The operation has been paid for all the same.
struct RetrievalIncomplete {
  static constexpr std::string_view kText = "the retrieval request could not be completed";

  bool retryable = true;
  std::string trace_id;
  double cost_usd = 0;
  // Only a retrieve operation reports them.
  std::optional<protocol::TokenCounts> tokens;
};

// The operation that is ending.
struct OperationAccount {
  std::string_view log_target;
  std::string trace_id;
  double cost_usd = 0;
  std::optional<protocol::TokenCounts> tokens;

  // Logs `event` with the service's reason, which the user is not shown.
  RetrievalIncomplete give_up(std::string_view event, std::string_view reason, bool retryable) const;
};

// An answer without a completion is a failure too.
Result<RetrievalResult, RetrievalIncomplete> conclude_retrieval(service_client::FinalizeExchangeResult finalized,
                                                                const OperationAccount& operation);

}  // namespace galvertine::retrieval
