// The user agent and client hints of a managed browser: those of the same Chrome, run with a window on this host.
//
// No brand lists are built in. They come from asking the executable itself, and without them there is no override.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "json/value.h"
#include "stealth/chrome.h"
#include "stealth/host_profile.h"
#include "stealth/launch_settings.h"

namespace galvertine::stealth {

struct BrandVersion {
  std::string brand;
  std::string version;
};

struct MaterializedFingerprint {
  std::vector<BrandVersion> brands;
  std::vector<BrandVersion> full_version_list;
};

// Reads {"brands", "fullVersionList"} as a page reported them. Nothing when the answer has another shape, or when its
// "Chromium" entries do not carry the executable's major and full version.
std::optional<MaterializedFingerprint> materialize_fingerprint(const ChromeVersion& version, const json::Value& answer);

struct UserAgentOverride {
  json::Object params;  // For "Emulation.setUserAgentOverride".
};

// The failure is a display text.
Result<UserAgentOverride, std::string> build_user_agent_override(
    const HostProfile& host, const ChromeVersion& version, const LaunchSettings& settings,
    const std::optional<MaterializedFingerprint>& fingerprint);

}  // namespace galvertine::stealth
