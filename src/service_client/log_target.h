// The target of this module's log events.
#pragma once

#include <string_view>

namespace galvertine::service_client {

inline constexpr std::string_view kLogTarget = "galvertine_service_client::hosted";

}  // namespace galvertine::service_client
