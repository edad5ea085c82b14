// The decide call: what the page looks like goes out, the next actions come back.
#pragma once

#include "service_client/answers/decision_response.h"
#include "service_client/calls/decision_request.h"
#include "service_client/client.h"

namespace galvertine::service_client {

// Checks the input, fits it to the wire budget, sends it and validates the answer. The heavy steps run on the pool.
Task<HostedResult<DecisionResponse>> request_decision(HostedDecisionClient& client, DecisionInput input);

}  // namespace galvertine::service_client
