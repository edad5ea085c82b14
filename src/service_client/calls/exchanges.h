// The retrieval exchanges: gather facts from a page, ask about what was gathered, and turn it into the result.
//
// The service keeps no state between them. Each retrieve answers with a session value, which the caller hands to the
// next exchange; before the first retrieve it is null.
#pragma once

#include <optional>
#include <string>

#include "service_client/answers/exchange_answers.h"
#include "service_client/client.h"

namespace galvertine::service_client {

struct StepMode {
  bool allow_navigation = false;
  bool retrieval = false;
};

// The "stepMode" of a perception.
json::Object to_json(const StepMode& mode);

// What every exchange tells about its operation.
struct ExchangeContext {
  std::string task;
  std::string url;
  std::optional<std::string> model;
  std::optional<StepMode> step_mode;
  std::optional<json::Value> mock_llm;
};

struct RetrieveRequest {
  // What to retrieve.
  std::string request;
  // The semantic capture of the page.
  json::Value capture;
  json::Value session;
  std::optional<json::Value> result_schema;
};

Task<HostedResult<RetrieveExchangeResult>> run_retrieve_exchange(HostedDecisionClient& client, ExchangeContext context,
                                                                 RetrieveRequest retrieve);

Task<HostedResult<QueryMemoryResult>> run_query_memory_exchange(HostedDecisionClient& client, ExchangeContext context,
                                                                std::string question, json::Value session);

Task<HostedResult<FinalizeExchangeResult>> run_finalize_exchange(HostedDecisionClient& client, ExchangeContext context,
                                                                 json::Value session);

}  // namespace galvertine::service_client
