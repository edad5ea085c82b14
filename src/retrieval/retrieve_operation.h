// Answers a question about a page without acting on it: one capture, one retrieve exchange, one finalize exchange.
//
// Cancellation takes effect after the capture and after the retrieve exchange. Nothing outlives the operation.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "async/cancellation.h"
#include "async/task.h"
#include "base/secret_string.h"
#include "base/time.h"
#include "protocol/rpc_peer.h"
#include "retrieval/finalization.h"
#include "service_client/error.h"

namespace galvertine::retrieval {

struct RetrieveOperationRequest {
  std::string prompt;
  // The JSON Schema of the value that is wanted.
  std::optional<json::Value> schema;
  std::optional<std::string> model;
  protocol::RpcPeer& peer;
  protocol::BridgeReference page;
  base::SecretString api_key;
  // For each request to the service.
  base::Duration hosted_request_timeout;
  async::CancellationSignal cancellation;
};

struct RetrieveOutcome {
  RetrievalResult result;
  // Of both exchanges.
  double cost_usd = 0;
  protocol::TokenCounts tokens;
  std::string final_url;
  std::string trace_id;
};

using async::Cancelled;

// A failure of the capture is a hosted error too, of the kind ResponseProtocol.
using RetrievalOperationError = std::variant<service_client::HostedClientError, RetrievalIncomplete, Cancelled>;

std::string format_retrieval_error(const RetrievalOperationError& error);

Task<Result<RetrieveOutcome, RetrievalOperationError>> run_retrieve_operation(RetrieveOperationRequest request);

}  // namespace galvertine::retrieval
