#include "stealth/launch_policy.h"

#include <fmt/format.h>

#include "stealth/chrome.h"

namespace galvertine::stealth {

Result<LaunchPolicy, std::string> build_launch_policy(std::string_view executable_path, std::string_view locale,
                                                      bool headless) {
  const json::Value path = TRY(chrome_path_json(executable_path));
  json::Array arguments;
  arguments.emplace_back(fmt::format("--lang={}", locale));
  return LaunchPolicy{
      .launch_options = {{"headless", headless},
                         {"executablePath", path},
                         {"args", arguments},
                         {"ignoreDefaultArgs", json::Array()}},
      .proxies = TRY(read_proxy_settings()),
  };
}

}  // namespace galvertine::stealth
