// What the SDK is told when an agent or retrieval operation fails at the hosted service. The messages are fixed, and
// the same for both kinds of operation. Pass the result to RuntimeError::agent() or RuntimeError::retrieval().
#pragma once

#include <optional>
#include <string>

#include "protocol/rpc_error.h"
#include "protocol/sdk/results.h"
#include "service_client/error.h"

namespace galvertine::runtime {

// Its data says whether trying again may help.
protocol::RpcErrorBody hosted_failure_reply(const service_client::HostedClientError& cause);

struct IncompleteRetrieval {
  bool retryable = false;
  std::string trace_id;
  double cost_usd = 0;
  // Only a retrieve operation reports them.
  std::optional<protocol::TokenCounts> tokens;
};

protocol::RpcErrorBody incomplete_retrieval_reply(const IncompleteRetrieval& retrieval);

}  // namespace galvertine::runtime
