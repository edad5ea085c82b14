// What the runtime calls itself, to the SDK and in its logs.
#pragma once

#include <string_view>

namespace galvertine::runtime {

inline constexpr std::string_view kRuntimeName = "galvertine-runtime";
inline constexpr std::string_view kRuntimeVersion = "0.1.0-alpha.17";
inline constexpr std::string_view kProtocolVersion = "0.2.0";

inline constexpr std::string_view kLogTarget = "galvertine_runtime";

}  // namespace galvertine::runtime
