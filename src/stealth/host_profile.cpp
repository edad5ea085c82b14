#include "stealth/host_profile.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/environment.h"
#include "base/numbers.h"
#include "base/text.h"
#include "json/parse.h"
#include "json/view.h"
#include "stealth/child_command.h"

namespace galvertine::stealth {
namespace {

#ifdef __APPLE__
constexpr HostSystem kThisSystem = HostSystem::MacOs;
#else
constexpr HostSystem kThisSystem = HostSystem::Linux;
#endif

#ifdef __aarch64__
constexpr std::string_view kThisArchitecture = "arm";
#else
constexpr std::string_view kThisArchitecture = "x86";
#endif

// "de_DE.UTF-8@euro" gives "de-DE".
std::optional<std::string> parse_locale(std::string_view text) {
  text = base::trim(text);
  std::string locale = base::replace_all(text.substr(0, text.find_first_of(".@")), "_", "-");
  if (locale == "C" || locale == "POSIX" || !is_usable_locale(locale)) return std::nullopt;
  return locale;
}

// Accepts "Europe/Berlin" and "UTC", but no file path and no POSIX rule such as "CET-1CEST,M3.5.0,M10.5.0/3".
std::optional<std::string> parse_timezone(std::string_view text) {
  text = base::trim(text);
  if (text.starts_with(':')) text.remove_prefix(1);
  const auto is_name = [](std::string_view part) {
    const auto allowed = [](char c) { return base::is_ascii_alphanumeric(c) || c == '_' || c == '-' || c == '+'; };
    return !part.empty() && part[0] >= 'A' && part[0] <= 'Z' && std::ranges::all_of(part, allowed);
  };
  const auto parts = base::split(text, "/");
  const bool is_iana = parts.size() > 1 ? std::ranges::all_of(parts, is_name) : text == "UTC" || text == "GMT";
  return is_iana ? std::optional<std::string>(text) : std::nullopt;
}

// "14.5" gives "14.5.0"; what does not begin with a number gives nothing.
std::string parse_system_version(std::string_view text) {
  auto parts = base::split(text.substr(0, text.find_first_not_of("0123456789.")), ".");
  if (parts[0].empty()) return {};
  std::erase(parts, "");
  parts.resize(3, "0");
  return fmt::format("{}.{}.{}", parts[0], parts[1], parts[2]);
}

// "1728 x 1117 @ 120.00Hz"
std::optional<PixelSize> parse_resolution(std::string_view text) {
  const auto words = base::split_whitespace(text);
  if (words.size() < 3 || words[1] != "x") return std::nullopt;
  const PixelSize size{base::parse_integer<std::uint32_t>(words[0]).value_or(0),
                       base::parse_integer<std::uint32_t>(words[2]).value_or(0)};
  return size.width > 0 && size.height > 0 ? std::optional(size) : std::nullopt;
}

// The display that is marked as the main one, or else the first.
json::View main_display(json::View report) {
  json::View first;
  for (const json::View adapter : report["SPDisplaysDataType"].elements()) {
    for (const json::View display : adapter["spdisplays_ndrvs"].elements()) {
      if (display["spdisplays_main"].string() == "spdisplays_yes") return display;
      if (!first.exists()) first = display;
    }
  }
  return first;
}

void read_display_report(std::string_view text, HostProfile& profile) {
  const auto report = json::parse(text);
  if (!report) return;
  const json::View display = main_display(*report);
  profile.screen = parse_resolution(display["_spdisplays_resolution"].string_or(""));
  const auto pixels = parse_resolution(display["_spdisplays_pixels"].string_or(""));
  if (profile.screen && pixels)
    profile.device_scale_factor = static_cast<double>(pixels->width) / profile.screen->width;
}

void ask_macos_tools(const CommandRunner& run, HostProfile& profile) {
  const auto output = [&](std::vector<std::string> command) { return run(std::move(command)).value_or(""); };

  profile.system_version = parse_system_version(output({"/usr/bin/sw_vers", "-productVersion"}));
  if (!profile.locale) profile.locale = parse_locale(output({"/usr/bin/defaults", "read", "-g", "AppleLocale"}));
  read_display_report(output({"/usr/sbin/system_profiler", "SPDisplaysDataType", "-json"}), profile);
  if (!profile.timezone_id) {
    constexpr std::string_view kLabel = "Time Zone:";
    const std::string answer = output({"/usr/sbin/systemsetup", "-gettimezone"});
    if (answer.starts_with(kLabel)) profile.timezone_id = parse_timezone(answer.substr(kLabel.size()));
  }
}

// Darwin 20 to 24 are macOS 11 to 15; from Darwin 25, which is macOS 26, the number is the coming year's.
std::string macos_version_of_kernel(std::string_view kernel_version) {
  const int darwin = base::parse_integer<std::uint16_t>(kernel_version.substr(0, kernel_version.find('.'))).value_or(0);
  if (darwin < 20) return {};
  return fmt::format("{}.0.0", darwin < 25 ? darwin - 9 : darwin + 1);
}

}  // namespace

bool is_usable_locale(std::string_view locale) {
  return !locale.empty() &&
         std::ranges::all_of(locale, [](char c) { return base::is_ascii_alphanumeric(c) || c == '-'; });
}

HostProfile read_host_profile(HostSystem system, const CommandRunner& run) {
  HostProfile profile{.system = system, .architecture = std::string(kThisArchitecture)};
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (!profile.locale) profile.locale = parse_locale(base::environment_variable(name).value_or(""));
  }
  profile.timezone_id = parse_timezone(base::environment_variable("TZ").value_or(""));

  if (system == HostSystem::MacOs) {
    ask_macos_tools(run, profile);
    if (profile.system_version.empty()) {
      profile.system_version = macos_version_of_kernel(run({"/usr/bin/uname", "-r"}).value_or(""));
    }
  }
  return profile;
}

const HostProfile& probe_host_profile() {
  static const HostProfile profile = read_host_profile(
      kThisSystem, [](std::vector<std::string> command) { return run_child_command(std::move(command)); });
  return profile;
}

}  // namespace galvertine::stealth
