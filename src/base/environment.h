// The process environment.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace galvertine::base {

// The variable's bytes, which may be empty; nothing when it is unset.
inline std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace galvertine::base
