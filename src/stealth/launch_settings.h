// The emulation settings of one managed context, and the CDP parameters that put them in force.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "json/value.h"
#include "stealth/host_profile.h"

namespace galvertine::stealth {

// What the session asked for.
struct ExplicitContextOptions {
  std::optional<std::string> locale;
  std::optional<std::string> timezone_id;
  std::optional<std::string> accept_language;
  std::optional<PixelSize> screen;
  std::optional<double> device_scale_factor;
  std::optional<PixelSize> viewport;
};

struct LaunchSettings {
  PixelSize viewport;
  PixelSize screen;                // Never smaller than the viewport.
  double device_scale_factor = 1;  // Finite and above 0.
  std::string locale;
  std::optional<std::string> timezone_id;
  std::string accept_language;
};

// Each setting is the explicit one, else the host's, else a default. The failure is a display text.
Result<LaunchSettings, std::string> resolve_launch_settings(const HostProfile& host,
                                                            const ExplicitContextOptions& options);

// For "Emulation.setLocaleOverride" and "Emulation.setDeviceMetricsOverride".
json::Object locale_override_params(const LaunchSettings& settings);
json::Object device_metrics_override_params(const LaunchSettings& settings);

}  // namespace galvertine::stealth
