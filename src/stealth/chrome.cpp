#include "stealth/chrome.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include <fmt/ranges.h>

#include "base/environment.h"
#include "base/numbers.h"
#include "base/text.h"
#include "stealth/child_command.h"

namespace galvertine::stealth {
namespace {

constexpr std::string_view kMacOsApplication = "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome";

bool is_executable_file(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> usual_locations() {
  std::vector<std::string> paths{std::string(kMacOsApplication)};
  if (const auto home = base::environment_variable("HOME")) paths.push_back(*home + std::string(kMacOsApplication));

  const std::string search_path = base::environment_variable("PATH").value_or("");
  for (const char* name : {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}) {
    for (const std::string_view folder : base::split(search_path, ":")) {
      if (!folder.empty()) paths.push_back(fmt::format("{}/{}", folder, name));
    }
  }
  return paths;
}

Result<std::string, std::string> find_executable() {
  for (const char* variable : {"CHROME_PATH", "PLAYWRIGHT_CHROME_PATH"}) {
    std::string path = base::environment_variable(variable).value_or("");
    if (path.empty()) continue;
    if (is_executable_file(path)) return path;
    return fail(fmt::format("{} does not name an executable file: {}", variable, base::repair_utf8(path)));
  }
  for (std::string& path : usual_locations()) {
    if (is_executable_file(path)) return std::move(path);
  }
  return fail("no supported Google Chrome was found; install it or set CHROME_PATH");
}

std::optional<ChromeVersion> parse_leading_version(std::string_view digits_and_dots) {
  const auto numbers = base::split(digits_and_dots, ".");
  ChromeVersion version;
  if (numbers.size() < version.parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < version.parts.size(); ++i) {
    const auto part = base::parse_integer<std::uint32_t>(numbers[i]);
    if (!part) return std::nullopt;
    version.parts[i] = *part;
  }
  return version;
}

}  // namespace

std::string format_chrome_version(const ChromeVersion& version) {
  return fmt::format("{}", fmt::join(version.parts, "."));
}

std::optional<ChromeVersion> parse_chrome_version(std::string_view text) {
  for (std::size_t start = 0; (start = text.find_first_of("0123456789", start)) != text.npos;) {
    const std::size_t end = std::min(text.find_first_not_of("0123456789.", start), text.size());
    if (const auto version = parse_leading_version(text.substr(start, end - start))) return version;
    start = end;
  }
  return std::nullopt;
}

Result<void, std::string> require_supported_version(const ChromeVersion& version) {
  if (version.major_version() >= kMinimumChromeMajor) return {};
  return fail(fmt::format("Chrome {} is not supported; version {} or later is required", format_chrome_version(version),
                          kMinimumChromeMajor));
}

Result<DiscoveredChrome, std::string> discover_system_chrome() {
  DiscoveredChrome chrome{.executable_path = TRY(find_executable())};
  chrome.version = parse_chrome_version(run_child_command({chrome.executable_path, "--version"}).value_or(""));
  if (chrome.version) TRY(require_supported_version(*chrome.version));
  return chrome;
}

Result<json::Value, std::string> chrome_path_json(std::string_view executable_path) {
  if (!base::is_valid_utf8(executable_path)) return fail("Chrome executable path is not valid UTF-8");
  return json::Value(executable_path);
}

}  // namespace galvertine::stealth
