// The decide/act loop: observe the page, ask for a decision, run its actions, and again until a stop rule holds.
//
// Cancellation ends it as a failure. The deadline, the iteration bound and the cost limit end it normally.
#pragma once

#include <cstdint>

#include "agent/agent_state.h"
#include "agent/loop/step_guard.h"
#include "agent/loop/steps.h"
#include "agent/options.h"
#include "async/cancellation.h"
#include "service_client/usage.h"

namespace galvertine::agent {

struct LoopOutcome {
  StopReason stop;
  // Its iteration is the number of iterations that were begun.
  AgentState state;
  service_client::Usage usage;
};

OperationTask<LoopOutcome> run_decide_act_loop(Steps& steps, const ResolvedAgentOptions& options,
                                               async::CancellationSignal cancellation);

}  // namespace galvertine::agent
