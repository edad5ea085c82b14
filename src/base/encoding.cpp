#include "base/encoding.h"

#include <array>
#include <cstdint>

namespace galvertine::base {
namespace {

constexpr std::uint8_t kNotADigit = 0xFF;

struct Alphabet {
  std::string_view digits;
  std::array<std::uint8_t, 256> values{};

  constexpr explicit Alphabet(std::string_view all_digits) : digits(all_digits) {
    values.fill(kNotADigit);
    for (std::size_t i = 0; i < digits.size(); ++i) {
      values[static_cast<std::uint8_t>(digits[i])] = static_cast<std::uint8_t>(i);
    }
  }
};

constexpr Alphabet kStandard("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
constexpr Alphabet kUrl("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

const Alphabet& alphabet_of(Base64 variant) {
  return variant == Base64::Standard ? kStandard : kUrl;
}

}  // namespace

std::string base64_encode(std::string_view bytes, Base64 variant) {
  const std::string_view digits = alphabet_of(variant).digits;
  const auto byte_at = [&](std::size_t i) -> std::uint32_t {
    return i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0;
  };
  std::string text((bytes.size() + 2) / 3 * 4, '\0');
  char* out = text.data();
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t group = byte_at(i) << 16 | byte_at(i + 1) << 8 | byte_at(i + 2);
    for (const int shift : {18, 12, 6, 0}) *out++ = digits[(group >> shift) & 63];
  }
  const std::size_t padding = (3 - bytes.size() % 3) % 3;
  text.resize(text.size() - padding);
  if (variant == Base64::Standard) text.append(padding, '=');
  return text;
}

std::size_t base64_encoded_size(std::size_t byte_count, Base64 variant) {
  const std::size_t padded = (byte_count + 2) / 3 * 4;
  return variant == Base64::Standard ? padded : padded - (3 - byte_count % 3) % 3;
}

std::optional<std::string> base64_decode(std::string_view text, Base64 variant) {
  if (variant == Base64::Standard) {
    if (text.size() % 4 != 0) return std::nullopt;
    for (int i = 0; i < 2 && text.ends_with('='); ++i) text.remove_suffix(1);
  }
  if (text.size() % 4 == 1) return std::nullopt;

  const auto& values = alphabet_of(variant).values;
  std::string bytes(text.size() * 3 / 4, '\0');
  char* out = bytes.data();
  std::uint32_t pending = 0;
  int pending_bits = 0;
  for (const char digit : text) {
    const std::uint8_t value = values[static_cast<std::uint8_t>(digit)];
    if (value == kNotADigit) return std::nullopt;
    pending = pending << 6 | value;
    pending_bits += 6;
    if (pending_bits >= 8) {
      pending_bits -= 8;
      *out++ = static_cast<char>(pending >> pending_bits);
      pending &= (1U << pending_bits) - 1;
    }
  }
  if (pending != 0) return std::nullopt;
  return bytes;
}

std::string hex_encode(std::string_view bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    text += kDigits[static_cast<std::uint8_t>(byte) >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

}  // namespace galvertine::base
