#include "proxy_bridge/proxy_bridge.h"

#include "async/flag.h"
#include "async/pool.h"
#include "async/timer.h"
#include "proxy_bridge/connection.h"
#include "proxy_bridge/http_head.h"
#include "proxy_bridge/socks.h"
#include "proxy_bridge/tls.h"

namespace galvertine::proxy_bridge {
namespace {

using async::IoResult;

constexpr auto kUpstreamTimeout = 30s;
constexpr auto kRefusalLinger = 1s;
constexpr auto kAcceptRetryPause = 100ms;
constexpr int kProxyAuthenticationRequired = 407;

constexpr std::string_view kEstablished = "HTTP/1.1 200 Connection Established\r\n\r\n";
constexpr std::string_view kBadRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kBadGateway = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

struct Route {
  UpstreamProxy proxy;
  TlsContext tls;
};

Task<IoResult<Connection>> dial(const Route& route) {
  const Endpoint& endpoint = route.proxy.endpoint;
  async::Socket socket = CO_TRY(co_await async::Socket::connect(endpoint.host, endpoint.port));
  if (route.proxy.scheme != ProxyScheme::Https)
    co_return Connection(std::make_unique<async::Socket>(std::move(socket)));
  co_return Connection(CO_TRY(co_await start_tls(std::move(socket), route.tls, endpoint.host)));
}

// The head of the final response; interim ones are dropped.
Task<IoResult<ResponseHead>> read_response(Connection& upstream) {
  while (true) {
    auto response = parse_response_head(CO_TRY(co_await upstream.read_head()));
    if (!response || response->status == kProxyAuthenticationRequired) co_return protocol_failure();
    if (response->status >= 200) co_return std::move(*response);
  }
}

Task<IoResult<>> open_http_tunnel(Connection& upstream, const UpstreamProxy& proxy, const Endpoint& destination) {
  CO_TRY(co_await upstream.write(connect_head(destination, proxy)));
  if (CO_TRY(co_await read_response(upstream)).status >= 300) co_return protocol_failure();
  co_return {};
}

// A connection that is the tunnel asked for, or on which the request's head has been sent.
Task<IoResult<Connection>> open_upstream(const Route& route, const ProxyRequest& request) {
  const UpstreamProxy& proxy = route.proxy;
  Connection upstream = CO_TRY(co_await dial(route));
  if (proxy.scheme == ProxyScheme::Socks4 || proxy.scheme == ProxyScheme::Socks5) {
    const auto open_tunnel = proxy.scheme == ProxyScheme::Socks4 ? open_socks4_tunnel : open_socks5_tunnel;
    CO_TRY(co_await open_tunnel(upstream, proxy, request.destination));
    if (!request.is_tunnel()) CO_TRY(co_await upstream.write(head_for_origin(request)));
  } else if (request.is_tunnel()) {
    CO_TRY(co_await open_http_tunnel(upstream, proxy, request.destination));
  } else {
    CO_TRY(co_await upstream.write(head_for_proxy(request, proxy)));
  }
  co_return upstream;
}

Task<IoResult<>> forward_answer(Connection& upstream, Connection& client, const ProxyRequest& request) {
  if (request.is_tunnel()) {
    CO_TRY(co_await client.write(kEstablished));
  } else if (const auto response = co_await read_response(upstream)) {
    CO_TRY(co_await client.write(response->closing_head));
  } else {
    CO_TRY(co_await client.write(kBadGateway));
    co_return fail(response.error());
  }
  co_return co_await upstream.forward_to(client);
}

Task<> raise_on_failure(Task<IoResult<>> direction, async::Flag& failed) {
  if (!co_await std::move(direction)) failed.set();
}

// Until both directions have ended, or either has failed.
Task<> relay(Connection& client, Connection& upstream, const ProxyRequest& request) {
  async::Flag failed;
  co_await async::race(async::join(raise_on_failure(forward_answer(upstream, client, request), failed),
                                   raise_on_failure(client.forward_to(upstream), failed)),
                       failed.wait());
}

Task<> refuse(Connection& client, std::string_view answer) {
  co_await async::with_timeout(kRefusalLinger, client.finish_with(answer));
}

Task<> serve_connection(Connection client, const Route& route) {
  const auto head = co_await client.read_head();
  const auto request = head ? parse_proxy_request(*head) : std::nullopt;
  if (!request) co_return co_await refuse(client, kBadRequest);

  auto upstream = co_await async::with_timeout(kUpstreamTimeout, open_upstream(route, *request));
  if (!upstream || !*upstream) co_return co_await refuse(client, kBadGateway);
  co_await relay(client, **upstream, *request);
}

Task<> run_proxy_bridge_listener(async::Listener listener, UpstreamProxy proxy) {
  Route route{.proxy = std::move(proxy)};
  if (route.proxy.scheme == ProxyScheme::Https) route.tls = co_await async::run_on_pool(load_tls_context);

  async::TaskSet connections;  // Destroyed before the route that they use.
  while (true) {
    if (auto socket = co_await listener.accept()) {
      connections.spawn(serve_connection(Connection(std::make_unique<async::Socket>(std::move(*socket))), route));
    } else {
      co_await async::sleep_for(kAcceptRetryPause);  // Out of descriptors, most likely.
    }
  }
}

}  // namespace

Result<ProxyBridge, std::string> ProxyBridge::start(UpstreamProxy upstream) {
  auto listener = async::Listener::bind_loopback();
  if (!listener) return fail("authenticated proxy bridge could not bind its loopback listener");
  std::string server = listener->http_origin();
  return ProxyBridge(std::move(server),
                     async::spawn(run_proxy_bridge_listener(std::move(*listener), std::move(upstream))));
}

}  // namespace galvertine::proxy_bridge
