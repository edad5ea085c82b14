/*
 * Takes scalars off the front of the text until none is left, and feeds each to the hash as one or
 * two UTF-16 units.
 */
#include "base/utf16_hash.h"

#include "base/text.h"

namespace galvertine::base {
namespace {

constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kHighSurrogates = 0xD800;
constexpr char32_t kLowSurrogates = 0xDC00;

}  // namespace

std::uint32_t hash_utf16(std::string_view text, std::uint32_t seed, std::uint32_t multiplier) {
  std::uint32_t hash = seed;
  const auto add = [&](char32_t unit) { hash = (hash ^ unit) * multiplier; };
  while (!text.empty()) {
    const char32_t scalar = take_scalar(text);
    if (scalar < kFirstSupplementary) {
      add(scalar);
    } else {
      // U+1F600 less 0x10000 is 0xF600: shifted, 0x3D gives 0xD83D, and the low ten bits, 0x200,
      // give 0xDE00.
      add(kHighSurrogates + ((scalar - kFirstSupplementary) >> 10));
      add(kLowSurrogates + (scalar & 0x3FF));
    }
  }
  return hash;
}

}  // namespace galvertine::base
