#include "proxy_bridge/upstream_proxy.h"

#include <algorithm>
#include <array>

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "base/text.h"
#include "proxy_bridge/socks.h"
#include "proxy_bridge/url_endpoint.h"

namespace galvertine::proxy_bridge {
namespace {

struct SchemeRow {
  std::string_view name;
  ProxyScheme scheme;
  std::optional<std::uint16_t> default_port;
};

constexpr std::array kSchemes = {
    SchemeRow{"http", ProxyScheme::Http, 80},     SchemeRow{"https", ProxyScheme::Https, 443},
    SchemeRow{"socks4", ProxyScheme::Socks4, {}}, SchemeRow{"socks5", ProxyScheme::Socks5, {}},
    SchemeRow{"socks", ProxyScheme::Socks5, {}},
};

constexpr const char* kUnusable = "authenticated proxy bridge requires a valid supported upstream proxy";

}  // namespace

std::string Endpoint::authority() const {
  return host.contains(':') ? fmt::format("[{}]:{}", host, port) : fmt::format("{}:{}", host, port);
}

Result<UpstreamProxy, std::string> parse_upstream_proxy(std::string_view server, std::string username,
                                                        base::SecretString password) {
  const auto url = boost::urls::parse_uri(server);
  if (!url || !url->has_authority()) return fail(kUnusable);
  const auto* row = std::ranges::find(kSchemes, base::to_ascii_lower(url->scheme()), &SchemeRow::name);
  if (row == kSchemes.end()) return fail(kUnusable);
  auto endpoint = endpoint_of(url->authority(), row->default_port);
  if (!endpoint) return fail(kUnusable);

  if (row->scheme == ProxyScheme::Socks4) {
    if (!password.empty()) return fail("authenticated SOCKS4 proxies cannot use a password");
    if (username.contains('\0')) return fail(kUnusable);
  }
  if (row->scheme == ProxyScheme::Socks5 && std::max(username.size(), password.expose().size()) > kMaxSocksFieldBytes) {
    return fail(kUnusable);
  }
  return UpstreamProxy{row->scheme, std::move(*endpoint), std::move(username), std::move(password)};
}

}  // namespace galvertine::proxy_bridge
