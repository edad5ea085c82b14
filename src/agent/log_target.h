// The log target that several files of this module share.
#pragma once

#include <string_view>

namespace galvertine::agent {

inline constexpr std::string_view kOperationsTarget = "galvertine_runtime::agent_operations";

}  // namespace galvertine::agent
