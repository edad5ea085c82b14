#include "stealth/user_agent.h"

#include <algorithm>

#include <fmt/ranges.h>

#include "base/text.h"
#include "json/record.h"

namespace galvertine::stealth {
namespace {

using json::field;

constexpr auto kBrandVersion = json::lenient_record<BrandVersion>("BrandVersion", field("brand", &BrandVersion::brand),
                                                                  field("version", &BrandVersion::version));

constexpr auto kFingerprint = json::strict_record<MaterializedFingerprint>(
    "MaterializedFingerprint", field("brands", &MaterializedFingerprint::brands, kBrandVersion),
    field("fullVersionList", &MaterializedFingerprint::full_version_list, kBrandVersion));

// Chrome freezes the user agent's platform whatever the hardware and the system's version, and on macOS the page's
// too; only the client hints tell the rest.
struct PlatformNames {
  std::string_view in_user_agent;
  std::string_view in_navigator;
  std::string_view in_client_hints;
};

constexpr PlatformNames kMacOsNames{"Macintosh; Intel Mac OS X 10_15_7", "MacIntel", "macOS"};
constexpr PlatformNames kLinuxNames{"X11; Linux x86_64", "Linux x86_64", "Linux"};
// On Linux the page's platform carries the kernel's name for the machine.
constexpr PlatformNames kArmLinuxNames{"X11; Linux x86_64", "Linux aarch64", "Linux"};

const PlatformNames& platform_names(const HostProfile& host) {
  if (host.system == HostSystem::MacOs) return kMacOsNames;
  return host.architecture == "arm" ? kArmLinuxNames : kLinuxNames;
}

bool chromium_has_version(const std::vector<BrandVersion>& brands, std::string_view version) {
  const auto chromium = std::ranges::find(brands, "Chromium", &BrandVersion::brand);
  return chromium != brands.end() && chromium->version == version;
}

json::Array brands_json(const std::vector<BrandVersion>& brands) {
  return json::array_of(brands, [](const BrandVersion& entry) {
    return json::Object{{"brand", entry.brand}, {"version", entry.version}};
  });
}

// Chrome adds q-values of its own to this list, also behind those that are there.
std::string without_quality_values(std::string_view accept_language) {
  auto languages = base::split(accept_language, ",");
  for (std::string_view& language : languages) language = base::trim(language.substr(0, language.find(';')));
  std::erase(languages, "");
  return fmt::format("{}", fmt::join(languages, ","));
}

}  // namespace

std::optional<MaterializedFingerprint> materialize_fingerprint(const ChromeVersion& version,
                                                               const json::Value& answer) {
  auto fingerprint = kFingerprint(answer);
  const bool is_coherent = fingerprint &&
                           chromium_has_version(fingerprint->brands, std::to_string(version.major_version())) &&
                           chromium_has_version(fingerprint->full_version_list, format_chrome_version(version));
  return is_coherent ? std::optional(std::move(*fingerprint)) : std::nullopt;
}

Result<UserAgentOverride, std::string> build_user_agent_override(
    const HostProfile& host, const ChromeVersion& version, const LaunchSettings& settings,
    const std::optional<MaterializedFingerprint>& fingerprint) {
  if (!fingerprint)
    return fail(fmt::format("no committed fingerprint exists for Chrome major {}", version.major_version()));

  const PlatformNames& platform = platform_names(host);
  const std::string user_agent =
      fmt::format("Mozilla/5.0 ({}) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/{}.0.0.0 Safari/537.36",
                  platform.in_user_agent, version.major_version());
  const json::Object client_hints{{"brands", brands_json(fingerprint->brands)},
                                  {"fullVersionList", brands_json(fingerprint->full_version_list)},
                                  {"fullVersion", format_chrome_version(version)},
                                  {"platform", platform.in_client_hints},
                                  {"platformVersion", host.system_version},
                                  {"architecture", host.architecture},
                                  {"bitness", "64"},
                                  {"model", ""},
                                  {"mobile", false},
                                  {"wow64", false}};
  return UserAgentOverride{{{"userAgent", user_agent},
                            {"acceptLanguage", without_quality_values(settings.accept_language)},
                            {"platform", platform.in_navigator},
                            {"userAgentMetadata", client_hints}}};
}

}  // namespace galvertine::stealth
