// Which upstream proxy a new context browses through. Credentials never reach the browser or the SDK: a proxy that
// needs them is hidden behind a loopback bridge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "managed_browser/browser_error.h"
#include "proxy_bridge/proxy_bridge.h"
#include "stealth/proxy_settings.h"

namespace galvertine::managed_browser {

// Twelve random characters.
std::string new_proxy_session_suffix();

// The single proxy, its user name made into an upstream session of its own; else the pool's next entry; else nothing.
std::optional<stealth::ProxyEntry> choose_context_proxy(const stealth::ProxySettings& proxies,
                                                        std::string_view session_suffix);

// Nothing for a proxy without credentials, which the browser is given as it is.
BrowserResult<std::optional<proxy_bridge::ProxyBridge>> start_context_proxy_bridge(const stealth::ProxyEntry& proxy);

}  // namespace galvertine::managed_browser
