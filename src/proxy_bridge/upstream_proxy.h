// The authenticated proxy that a bridge dials.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secret_string.h"

namespace galvertine::proxy_bridge {

enum class ProxyScheme { Http, Https, Socks4, Socks5 };

struct Endpoint {
  std::string host;  // A name or an address; an IPv6 address has no brackets.
  std::uint16_t port = 0;

  // "host:port", as a CONNECT request names it.
  std::string authority() const;
};

struct UpstreamProxy {
  ProxyScheme scheme = ProxyScheme::Http;
  Endpoint endpoint;
  std::string username;
  base::SecretString password;
};

// Credentials inside `server` are ignored. The failure text never quotes the arguments.
Result<UpstreamProxy, std::string> parse_upstream_proxy(std::string_view server, std::string username,
                                                        base::SecretString password);

}  // namespace galvertine::proxy_bridge
