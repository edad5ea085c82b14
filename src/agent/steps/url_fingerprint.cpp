#include "agent/steps/url_fingerprint.h"

#include <array>
#include <cstdint>

#include <fmt/ranges.h>

#include "base/text.h"

namespace galvertine::agent {
namespace {

constexpr std::size_t kMaxPlainUnits = 4096;
constexpr std::size_t kPrefixUnits = 160;

using Lanes = std::array<std::uint32_t, 4>;
constexpr Lanes kSeeds = {0x811c9dc5, 0x9e3779b9, 0x85ebca6b, 0xc2b2ae35};
constexpr Lanes kMultipliers = {0x01000193, 0x85ebca6b, 0xc2b2ae35, 0x27d4eb2f};

Lanes hash_utf16(std::string_view text) {
  Lanes hashes = kSeeds;
  const auto mix = [&](std::uint32_t unit) {
    for (std::size_t lane = 0; lane < hashes.size(); ++lane) hashes[lane] = (hashes[lane] ^ unit) * kMultipliers[lane];
  };
  while (!text.empty()) {
    const char32_t scalar = base::take_scalar(text);
    if (scalar <= 0xFFFF) {
      mix(scalar);
    } else {
      mix(0xD800 + ((scalar - 0x10000) >> 10));
      mix(0xDC00 + (scalar & 0x3FF));
    }
  }
  return hashes;
}

}  // namespace

std::string fingerprint_url(std::string_view url) {
  const std::size_t units = base::utf16_length(url);
  if (units <= kMaxPlainUnits) return std::string(url);
  return fmt::format("{}…[url:utf16={};hash={:08x}]", base::cut_utf16(url, kPrefixUnits), units,
                     fmt::join(hash_utf16(url), ""));
}

}  // namespace galvertine::agent
