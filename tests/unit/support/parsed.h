// JSON that a test spells out as text.
#pragma once

#include <string_view>

#include "json/parse.h"

namespace galvertine::testing {

inline json::Value parsed(std::string_view text) {
  return json::parse(text).value();
}

}  // namespace galvertine::testing
