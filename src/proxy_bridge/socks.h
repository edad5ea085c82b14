// The client's side of the SOCKS handshakes. Host names are left for the proxy to resolve (for SOCKS4, in the "4a"
// form), so no look-up gives away where the browser goes.
#pragma once

#include <cstddef>

#include "proxy_bridge/connection.h"
#include "proxy_bridge/upstream_proxy.h"

namespace galvertine::proxy_bridge {

inline constexpr std::size_t kMaxSocksFieldBytes = 255;

// On success the connection is a tunnel to the destination.
Task<async::IoResult<>> open_socks4_tunnel(Connection& upstream, const UpstreamProxy& proxy,
                                           const Endpoint& destination);
Task<async::IoResult<>> open_socks5_tunnel(Connection& upstream, const UpstreamProxy& proxy,
                                           const Endpoint& destination);

}  // namespace galvertine::proxy_bridge
