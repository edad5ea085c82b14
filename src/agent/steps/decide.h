// Asks the decision service what to do next.
#pragma once

#include <memory>

#include "agent/agent_state.h"
#include "agent/loop/steps.h"
#include "agent/steps/operation_context.h"
#include "agent/steps/perception.h"

namespace galvertine::agent {

OperationTask<Decision> decide(const OperationContext& context, std::shared_ptr<const Perception> perception,
                               const AgentState& state);

}  // namespace galvertine::agent
