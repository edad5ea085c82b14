// A bounded stand-in for a URL.
#pragma once

#include <string>
#include <string_view>

namespace galvertine::agent {

// The URL itself up to 4096 UTF-16 units; beyond that its beginning, its length and a hash.
std::string fingerprint_url(std::string_view url);

}  // namespace galvertine::agent
