// The methods that run the decide/act loop on a session's page.
#pragma once

#include "runtime/methods/method_call.h"

namespace galvertine::runtime {

// "agent/run": pursues a goal.
MethodTask agent_run(const MethodCall& call);

// "agent/step": carries out one instruction, within a small number of iterations.
MethodTask agent_step(const MethodCall& call);

}  // namespace galvertine::runtime
