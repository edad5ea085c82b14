// Reads what one node looks like now: its box, attributes, paint, accessible name and text.
#pragma once

#include <optional>

#include "action_observation/dom/target_state.h"
#include "action_observation/shadow/shadow_session.h"

namespace galvertine::action_observation {

// Nothing when all the reads together take longer than kReadTimeout. One that fails leaves its fields absent. A node
// that is not connected has at most its tag, and the key is always the fallback key.
Task<std::optional<TargetNodeState>> read_target_state(ShadowCdpSession& session, BackendNodeId node);

}  // namespace galvertine::action_observation
