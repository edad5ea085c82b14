// The log target of action observation.
#pragma once

#include <string_view>

namespace galvertine::action_observation {

inline constexpr std::string_view kLogTarget = "action_observation_v2";

}  // namespace galvertine::action_observation
