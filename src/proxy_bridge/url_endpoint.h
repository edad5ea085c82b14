// The host and port of a URL's authority.
#pragma once

#include <cstdint>
#include <optional>

#include <boost/url/authority_view.hpp>

#include "base/numbers.h"
#include "proxy_bridge/upstream_proxy.h"

namespace galvertine::proxy_bridge {

// Nothing when there is no usable host, or neither a port nor a default.
inline std::optional<Endpoint> endpoint_of(const boost::urls::authority_view& authority,
                                           std::optional<std::uint16_t> default_port) {
  // The host stays percent-encoded, so it cannot bring a line break or a NUL into a handshake.
  std::string host(authority.encoded_host_address());
  const auto port = authority.port().empty() ? default_port : base::parse_integer<std::uint16_t>(authority.port());
  if (host.empty() || !port) return std::nullopt;
  return Endpoint{.host = std::move(host), .port = *port};
}

}  // namespace galvertine::proxy_bridge
