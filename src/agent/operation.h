// One "agent/run" or "agent/step", from its start to its result: the decide/act loop, then the finalize exchange that
// turns whatever the loop retrieved into a value.
#pragma once

#include <string>

#include "agent/operation_error.h"
#include "agent/options.h"
#include "async/cancellation.h"
#include "base/secret_string.h"
#include "base/time.h"
#include "event_router/bridge_event_router.h"
#include "page_settle/settlement_probe.h"
#include "protocol/sdk/results.h"

namespace galvertine::agent {

struct AgentOperationRequest {
  std::string session_id;
  std::string goal;
  ResolvedAgentOptions options;
  // The page, the peer through which it is reached, and what knows when it is at rest.
  page_settle::ProbeSetup target;
  event_router::BridgeEventRouter& event_router;
  base::SecretString api_key;
  // For each request to the service.
  base::Duration hosted_request_timeout;
  async::CancellationSignal cancellation;
};

using OperationResult = protocol::AgentRunResult;

OperationTask<OperationResult> run_agent_operation(AgentOperationRequest request);

}  // namespace galvertine::agent
