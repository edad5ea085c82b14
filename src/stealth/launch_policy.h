// What a managed browser is launched with. Its contexts add no headers of their own and do not ignore HTTPS errors.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "json/value.h"
#include "stealth/proxy_settings.h"

namespace galvertine::stealth {

struct LaunchPolicy {
  json::Object launch_options;  // For BrowserType.launch().
  ProxySettings proxies;        // Chosen from for each context; the browser itself has no proxy.
};

// `locale` is that of resolved LaunchSettings. Blocks. The failure is a display text.
Result<LaunchPolicy, std::string> build_launch_policy(std::string_view executable_path, std::string_view locale,
                                                      bool headless);

}  // namespace galvertine::stealth
