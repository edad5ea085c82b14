#include "agent/steps/url_fingerprint.h"

#include <array>
#include <cstdint>

#include <fmt/ranges.h>

#include "base/text.h"
#include "base/utf16_hash.h"

namespace galvertine::agent {
namespace {

constexpr std::size_t kMaxPlainUnits = 4096;
constexpr std::size_t kPrefixUnits = 160;

using Lanes = std::array<std::uint32_t, 4>;
constexpr Lanes kSeeds = {0x811c9dc5, 0x9e3779b9, 0x85ebca6b, 0xc2b2ae35};
constexpr Lanes kMultipliers = {0x01000193, 0x85ebca6b, 0xc2b2ae35, 0x27d4eb2f};

Lanes hash_lanes(std::string_view text) {
  Lanes hashes;
  for (std::size_t lane = 0; lane < hashes.size(); ++lane) {
    hashes[lane] = base::hash_utf16(text, kSeeds[lane], kMultipliers[lane]);
  }
  return hashes;
}

}  // namespace

std::string fingerprint_url(std::string_view url) {
  const std::size_t units = base::utf16_length(url);
  if (units <= kMaxPlainUnits) return std::string(url);
  return fmt::format("{}…[url:utf16={};hash={:08x}]", base::cut_utf16(url, kPrefixUnits), units,
                     fmt::join(hash_lanes(url), ""));
}

}  // namespace galvertine::agent
