#include "stealth/launch_settings.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace galvertine::stealth {
namespace {

constexpr const char* kDefaultLocale = "en-US";
constexpr PixelSize kDefaultViewport{1280, 720};
constexpr PixelSize kDefaultScreen{1920, 1080};

// What Chrome sends for a locale: "de-DE,de;q=0.9".
std::string accept_language_of(std::string_view locale) {
  const std::string_view language = locale.substr(0, locale.find('-'));
  return language == locale ? std::string(locale) : fmt::format("{},{};q=0.9", locale, language);
}

}  // namespace

Result<LaunchSettings, std::string> resolve_launch_settings(const HostProfile& host,
                                                            const ExplicitContextOptions& options) {
  const PixelSize viewport = options.viewport.value_or(kDefaultViewport);
  const PixelSize screen = options.screen.value_or(host.screen.value_or(kDefaultScreen));
  const std::string locale = options.locale.value_or(host.locale.value_or(kDefaultLocale));
  LaunchSettings settings{
      .viewport = viewport,
      .screen = {std::max(screen.width, viewport.width), std::max(screen.height, viewport.height)},
      .device_scale_factor = options.device_scale_factor.value_or(host.device_scale_factor.value_or(1)),
      .locale = locale,
      .timezone_id = options.timezone_id ? options.timezone_id : host.timezone_id,
      .accept_language = options.accept_language.value_or(accept_language_of(locale)),
  };

  // The locale becomes part of a Chrome argument.
  if (!is_usable_locale(settings.locale))
    return fail("contextOptions.locale must consist of letters, digits and \"-\"");
  if (!std::isfinite(settings.device_scale_factor) || settings.device_scale_factor <= 0) {
    return fail("contextOptions.deviceScaleFactor must be greater than 0");
  }
  if (settings.accept_language.find_first_of("\r\n") != std::string::npos) {
    return fail("contextOptions.extraHTTPHeaders Accept-Language must not contain a line break");
  }
  return settings;
}

json::Object locale_override_params(const LaunchSettings& settings) {
  return {{"locale", settings.locale}};
}

json::Object device_metrics_override_params(const LaunchSettings& settings) {
  return {{"width", settings.viewport.width},
          {"height", settings.viewport.height},
          {"deviceScaleFactor", settings.device_scale_factor},
          {"mobile", false},
          {"screenWidth", settings.screen.width},
          {"screenHeight", settings.screen.height},
          {"positionX", 0},
          {"positionY", 0},
          {"dontSetVisibleSize", true}};
}

}  // namespace galvertine::stealth
