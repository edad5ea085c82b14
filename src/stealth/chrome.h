// Finding the system's Chrome, and its version. Failures are display texts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/value.h"

namespace galvertine::stealth {

inline constexpr std::uint32_t kMinimumChromeMajor = 120;

struct ChromeVersion {
  std::array<std::uint32_t, 4> parts{};

  std::uint32_t major_version() const { return parts[0]; }
  bool operator==(const ChromeVersion&) const = default;
};

std::string format_chrome_version(const ChromeVersion& version);
// The first four-part dotted version in the text.
std::optional<ChromeVersion> parse_chrome_version(std::string_view text);
Result<void, std::string> require_supported_version(const ChromeVersion& version);

struct DiscoveredChrome {
  std::string executable_path;
  // A supported version, or nothing when the executable did not tell.
  std::optional<ChromeVersion> version;
};

// Looks at CHROME_PATH, PLAYWRIGHT_CHROME_PATH, the macOS application folders and PATH, in that order. Blocks.
Result<DiscoveredChrome, std::string> discover_system_chrome();

Result<json::Value, std::string> chrome_path_json(std::string_view executable_path);

}  // namespace galvertine::stealth
