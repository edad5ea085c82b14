// What the SDK is told when an agent or retrieval operation fails at the hosted service. The messages are fixed, and
// the same for both kinds of operation. Pass the result to RuntimeError::agent() or RuntimeError::retrieval().
#pragma once

#include "protocol/rpc_error.h"
#include "retrieval/finalization.h"
#include "service_client/error.h"

namespace galvertine::runtime {

// Its data says whether trying again may help.
protocol::RpcErrorBody hosted_failure_reply(const service_client::HostedClientError& cause);

protocol::RpcErrorBody incomplete_retrieval_reply(const retrieval::RetrievalIncomplete& incomplete);

}  // namespace galvertine::runtime
