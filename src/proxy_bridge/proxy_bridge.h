// A plain HTTP proxy on 127.0.0.1 that reaches the network through an authenticated upstream proxy, so that the
// credentials never get to the browser or the SDK.
//
// It serves CONNECT and absolute "http://" requests. A bad request gets a 400, and an upstream failure or refusal a
// 502; neither touches another connection.
#pragma once

#include <string>

#include "async/spawn.h"
#include "base/result.h"
#include "proxy_bridge/upstream_proxy.h"

namespace galvertine::proxy_bridge {

// Destroying it shuts the port and ends every open tunnel at once.
class ProxyBridge {
 public:
  static Result<ProxyBridge, std::string> start(UpstreamProxy upstream);

  // "http://127.0.0.1:<port>"
  const std::string& server() const { return server_; }

 private:
  ProxyBridge(std::string server, async::TaskHandle listener)
      : server_(std::move(server)), listener_(std::move(listener)) {}

  std::string server_;
  async::TaskHandle listener_;
};

}  // namespace galvertine::proxy_bridge
