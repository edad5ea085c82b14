// The hash that JavaScript computes with charCodeAt() and Math.imul(): FNV-1a over a text's UTF-16 code units. It is
// not cryptographic.
#pragma once

#include <cstdint>
#include <string_view>

namespace galvertine::base {

std::uint32_t hash_utf16(std::string_view text, std::uint32_t seed, std::uint32_t multiplier);

}  // namespace galvertine::base
