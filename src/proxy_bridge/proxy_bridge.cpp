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
constexpr auto kClosingLinger = 5s;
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

// Joins a client to its upstream connection.
class Relay {
 public:
  Relay(Connection& client, Connection& upstream) : client_(client), upstream_(upstream) {}

  // Until both directions have ended, or either has failed. False when the client has been sent nothing.
  Task<bool> run(const ProxyRequest& request) {
    co_await async::race(async::join(download(request), upload()), failed_.wait());
    co_return is_answered_;
  }

 private:
  Task<IoResult<>> forward_answer(const ProxyRequest& request) {
    std::string head(kEstablished);
    if (!request.is_tunnel()) head = CO_TRY(co_await read_response(upstream_)).closing_head;
    is_answered_ = true;
    CO_TRY(co_await client_.write(head));
    co_return co_await upstream_.forward_to(client_);
  }

  Task<> download(const ProxyRequest& request) {
    if (!co_await forward_answer(request)) failed_.set();
  }

  Task<> upload() {
    if (co_await client_.forward_to(upstream_)) co_return;
    // An upstream that stops listening may still have answered, and a client reads only once it has sent everything.
    co_await client_.discard_input();
    failed_.set();
  }

  Connection& client_;
  Connection& upstream_;
  bool is_answered_ = false;
  async::Flag failed_;
};

// Answers what the client is still to be sent: a refusal, or nothing.
Task<std::string_view> serve_request(Connection& client, const Route& route) {
  const auto head = co_await client.read_head();
  const auto request = head ? parse_proxy_request(*head) : std::nullopt;
  if (!request) co_return kBadRequest;

  auto upstream = co_await async::with_timeout(kUpstreamTimeout, open_upstream(route, *request));
  if (!upstream || !*upstream) co_return kBadGateway;
  co_return co_await Relay(client, **upstream).run(*request) ? "" : kBadGateway;
}

Task<> serve_connection(Connection client, const Route& route) {
  const std::string_view last_words = co_await serve_request(client, route);
  co_await async::with_timeout(kClosingLinger, client.finish_with(last_words));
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
