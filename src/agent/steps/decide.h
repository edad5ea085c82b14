// Asks the decision service what to do next.
#pragma once

#include <memory>

#include "action_observation/observer.h"
#include "agent/agent_state.h"
#include "agent/loop/steps.h"
#include "agent/steps/operation_context.h"
#include "agent/steps/perception.h"
#include "base/shared_text.h"

namespace galvertine::agent {

// The request tells what the observer saw of the last batch, and the answer must acknowledge that. `snapshot` is the
// JSON text of the perception's snapshot.
OperationTask<Decision> decide(const OperationContext& context, action_observation::ActionObservationV2& observer,
                               std::shared_ptr<const Perception> perception, base::SharedText snapshot,
                               const AgentState& state);

}  // namespace galvertine::agent
