// Bytes as text: base64 and hexadecimal. Bytes are held in a std::string.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace galvertine::base {

enum class Base64 {
  Standard,  // "+" and "/", padded with "="
  Url,       // "-" and "_", without padding
};

std::string base64_encode(std::string_view bytes, Base64 variant = Base64::Standard);

// The length of the text that base64_encode() writes for `byte_count` bytes.
std::size_t base64_encoded_size(std::size_t byte_count, Base64 variant = Base64::Standard);

// Accepts only what base64_encode() writes: no white space, no other padding and no stray trailing bits.
std::optional<std::string> base64_decode(std::string_view text, Base64 variant = Base64::Standard);

// Two lower-case digits a byte.
std::string hex_encode(std::string_view bytes);

}  // namespace galvertine::base
