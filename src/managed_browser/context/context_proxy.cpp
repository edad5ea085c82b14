#include "managed_browser/context/context_proxy.h"

#include <cstddef>
#include <utility>

#include "base/ids.h"

namespace galvertine::managed_browser {
namespace {

constexpr std::size_t kSessionSuffixLength = 12;

}  // namespace

std::string new_proxy_session_suffix() {
  return base::random_uuid().substr(0, kSessionSuffixLength);
}

std::optional<stealth::ProxyEntry> choose_context_proxy(const stealth::ProxySettings& proxies,
                                                        std::string_view session_suffix) {
  if (!proxies.single) return proxies.pool.take_next();
  stealth::ProxyEntry proxy = *proxies.single;
  if (proxy.username) proxy.username->append("-session-").append(session_suffix);
  return proxy;
}

BrowserResult<std::optional<proxy_bridge::ProxyBridge>> start_context_proxy_bridge(const stealth::ProxyEntry& proxy) {
  std::string username = proxy.username.value_or("");
  base::SecretString password = proxy.password.value_or(base::SecretString());
  if (username.empty() && password.empty()) return std::nullopt;
  auto upstream = TRY(
      or_policy_failure(proxy_bridge::parse_upstream_proxy(proxy.server, std::move(username), std::move(password))));
  return TRY(or_policy_failure(proxy_bridge::ProxyBridge::start(std::move(upstream))));
}

}  // namespace galvertine::managed_browser
