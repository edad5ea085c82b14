// What any answer's body says about a failure.
#pragma once

#include <optional>
#include <string_view>

#include "json/view.h"

namespace galvertine::service_client {

// Empty for an empty body and for one that is not JSON.
std::optional<json::Value> parse_json_body(std::string_view body);

inline json::View view_of(const std::optional<json::Value>& body [[clang::lifetimebound]]) {
  return json::View(body ? &*body : nullptr);
}

// The string "error", or else "error"."message".
std::optional<std::string_view> error_message_from_body(json::View body);

bool is_content_policy_violation(json::View body);

}  // namespace galvertine::service_client
