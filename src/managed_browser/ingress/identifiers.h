// The bound on every string that ingress keeps. The views returned point into the arguments.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/view.h"

namespace galvertine::managed_browser {

// Ingress reports a failure as a plain text.
template <class T>
using IngressResult = Result<T, std::string>;

inline constexpr std::size_t kMaxIdentifierBytes = 512;

// Refuses a text that is empty or too long.
IngressResult<std::string_view> check_identifier_bounds(std::string_view text, std::string_view field);

IngressResult<std::string_view> require_string_field(json::View object, std::string_view field);
IngressResult<std::string_view> require_identifier_field(json::View object, std::string_view field);

// Nothing for a member that is missing or the empty string.
IngressResult<std::optional<std::string_view>> optional_identifier_field(json::View object, std::string_view field);

}  // namespace galvertine::managed_browser
