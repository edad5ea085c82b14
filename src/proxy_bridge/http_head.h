// Reading and rewriting the heads of HTTP/1 messages. No I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "proxy_bridge/upstream_proxy.h"

namespace galvertine::proxy_bridge {

// What the browser asks of the bridge: a tunnel, or one request for an absolute "http://" URL.
struct ProxyRequest {
  std::string method;
  std::string absolute_target;
  std::string origin_target;  // The path and query alone.
  std::string version;
  std::string header_lines;  // Less those that concern one hop. Each ends with CR LF.
  Endpoint destination;

  bool is_tunnel() const { return method == "CONNECT"; }
};

struct ResponseHead {
  int status = 0;
  // The head, changed to say that the connection closes after this response.
  std::string closing_head;
};

// Both take a whole head, including its empty line.
std::optional<ProxyRequest> parse_proxy_request(std::string_view head);
std::optional<ResponseHead> parse_response_head(std::string_view head);

std::string connect_head(const Endpoint& destination, const UpstreamProxy& proxy);

// A forwarded request asks for the connection to close, since the browser's next one may be for another host.
std::string head_for_proxy(const ProxyRequest& request, const UpstreamProxy& proxy);
std::string head_for_origin(const ProxyRequest& request);

}  // namespace galvertine::proxy_bridge
