// What the machine says about itself, so that an emulated browser looks like the one its user has.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace galvertine::stealth {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const PixelSize&) const = default;
};

enum class HostSystem { MacOs, Linux };

// A fact that could not be learnt is absent or empty.
struct HostProfile {
  HostSystem system = HostSystem::Linux;
  std::string system_version;  // Three numbers, such as "14.5.0". Chrome on Linux reports none.
  std::string architecture;    // As client hints spell it: "x86" or "arm".
  std::optional<std::string> locale;
  std::optional<std::string> timezone_id;
  std::optional<PixelSize> screen;  // In CSS pixels.
  std::optional<double> device_scale_factor;
};

// Never fails. The first call blocks while it runs the host's tools; later ones repeat its answer.
const HostProfile& probe_host_profile();

// The probe itself, given a way to run a command for its output.
using CommandRunner = std::function<std::optional<std::string>(std::vector<std::string> command)>;
HostProfile read_host_profile(HostSystem system, const CommandRunner& run);

// Letters, digits and "-" only, and not empty.
bool is_usable_locale(std::string_view locale);

}  // namespace galvertine::stealth
