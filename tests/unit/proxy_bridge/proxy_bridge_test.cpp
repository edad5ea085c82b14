#include "proxy_bridge/proxy_bridge.h"

#include <sys/socket.h>

#include <fmt/format.h>

#include "base/numbers.h"
#include "base/random.h"
#include "proxy_bridge/connection.h"
#include "support/async_test.h"

namespace galvertine::proxy_bridge {
namespace {

using namespace std::string_literals;
using async::IoResult;
using async::Socket;
using ::testing::StartsWith;

constexpr std::string_view kConnect = "CONNECT shop.example:443 HTTP/1.1\r\nHost: shop.example:443\r\n\r\n";
constexpr std::string_view kConnectUpstream =
    "CONNECT shop.example:443 HTTP/1.1\r\nHost: shop.example:443\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n";
const std::string kEstablished = "HTTP/1.1 200 Connection Established\r\n\r\n";

Task<std::string> read_up_to(Socket& socket, std::size_t limit = std::string::npos) {
  std::string received;
  std::string chunk(64 * 1024, '\0');
  while (received.size() < limit) {
    const auto count =
        co_await socket.read_some(std::span(chunk).first(std::min(chunk.size(), limit - received.size())));
    if (count.value_or(0) == 0) break;
    received.append(chunk, 0, *count);
  }
  co_return received;
}

// The test plays both the browser and the upstream proxy, over real sockets.
class Bridge : public testing::AsyncTest {
 protected:
  Bridge() : AsyncTest(async::TimeMode::Real) {}

  void start_bridge(std::string_view scheme, const char* password = "pass") {
    const std::string server = fmt::format("{}://127.0.0.1:{}", scheme, upstream->port());
    bridge = *ProxyBridge::start(*parse_upstream_proxy(server, "user", base::SecretString(password)));
    port = *base::parse_integer<std::uint16_t>(bridge->server().substr(bridge->server().rfind(':') + 1));
  }

  Socket browser_sends(std::string_view bytes) {
    Socket socket = *run(Socket::connect("127.0.0.1", port));
    send(socket, bytes);
    return socket;
  }
  Socket accept() { return *run(upstream->accept()); }
  void send(Socket& socket, std::string_view bytes) { EXPECT_TRUE(run(socket.write_all(bytes))); }
  void expect(Socket& socket, std::string_view bytes) { EXPECT_EQ(run(read_up_to(socket, bytes.size())), bytes); }

  std::optional<async::Listener> upstream = *async::Listener::bind_loopback();
  std::optional<ProxyBridge> bridge;
  std::uint16_t port = 0;
};

TEST(UpstreamProxy, NeedsASupportedSchemeAHostAndAPort) {
  const auto parse = [](const char* server, std::string password = "") {
    return parse_upstream_proxy(server, "user", base::SecretString(std::move(password)));
  };
  EXPECT_EQ(parse("https://[::1]")->endpoint.authority(), "[::1]:443");
  EXPECT_EQ(parse("socks://h:1")->scheme, ProxyScheme::Socks5);
  EXPECT_EQ(parse("socks4://h:1", "p").error(), "authenticated SOCKS4 proxies cannot use a password");
  EXPECT_FALSE(parse("socks5://h:1", std::string(256, 'p')));
  for (const char* bad : {"socks5://h", "ftp://h:1", "http://:1", "http://h:65536", "h:1"})
    EXPECT_FALSE(parse(bad)) << bad;
}

TEST_F(Bridge, ATunnelKeepsEarlyBytesAndPassesOnAHalfClose) {
  start_bridge("http");
  Socket browser = browser_sends(std::string(kConnect) + "early");
  Socket proxy = accept();
  expect(proxy, kConnectUpstream);
  send(proxy, "HTTP/1.1 200 OK\r\n\r\nbanner");
  run(browser.shutdown_send());
  EXPECT_EQ(run(read_up_to(proxy)), "early");
  send(proxy, ", late");
  run(proxy.shutdown_send());
  EXPECT_EQ(run(read_up_to(browser)), kEstablished + "banner, late");
}

TEST_F(Bridge, APlainRequestThroughSocks5IsTheOnlyOneOnItsConnection) {
  start_bridge("socks5");
  Socket browser = browser_sends(
      "POST http://shop.example?q=a|b HTTP/1.1\r\nProxy-Connection: keep-alive\r\nContent-Length: 2\r\n\r\nhi");
  Socket proxy = accept();
  expect(proxy, "\5\2\0\2"s);
  send(proxy, "\5\2");
  expect(proxy, "\1\4user\4pass");
  send(proxy, "\1\0"s);
  expect(proxy, "\5\1\0\3\14shop.example\0\120"s);
  send(proxy, "\5\0\0\3\1x\0\1"s);
  expect(proxy, "POST /?q=a|b HTTP/1.1\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi");
  send(proxy, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok");
  expect(browser, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
}

TEST_F(Bridge, ShutdownEndsOpenTunnelsAndShutsThePort) {
  start_bridge("socks4", "");
  Socket browser = browser_sends(kConnect);
  Socket proxy = accept();
  expect(proxy, "\4\1\1\273\0\0\0\1user\0shop.example\0"s);
  send(proxy, "\0\132\0\0\0\0\0\0"s);
  expect(browser, kEstablished);

  bridge.reset();
  EXPECT_EQ(run(read_up_to(browser)), "");
  EXPECT_EQ(run(read_up_to(proxy)), "");
  EXPECT_FALSE(run(Socket::connect("127.0.0.1", port)));
}

// The upstream writes all that its socket takes, while the browser reads nothing: were the bridge to keep reading,
// the upstream could write without end.
TEST_F(Bridge, ABrowserThatDoesNotReadHoldsTheUpstreamBack) {
  constexpr std::size_t kUnbounded = 64 * 1024 * 1024;
  start_bridge("http");
  Socket browser = browser_sends(kConnect);
  Socket proxy = accept();
  expect(proxy, kConnectUpstream);
  send(proxy, "HTTP/1.1 200 OK\r\n\r\n");
  expect(browser, kEstablished);

  const std::string chunk(1024 * 1024, 'x');
  std::size_t sent = 0;
  for (int rounds_without_progress = 0; rounds_without_progress < 2 && sent < kUnbounded;) {
    bool progressed = false;
    for (ssize_t count; sent < kUnbounded && (count = ::send(proxy.descriptor(), chunk.data(), chunk.size(),
                                                             MSG_DONTWAIT | MSG_NOSIGNAL)) > 0;) {
      sent += static_cast<std::size_t>(count);
      progressed = true;
    }
    run_until_idle();
    rounds_without_progress = progressed ? 0 : rounds_without_progress + 1;
  }
  EXPECT_LT(sent, kUnbounded);

  run(proxy.shutdown_send());
  const std::string received = run(read_up_to(browser));
  EXPECT_EQ(received.size(), sent);
  EXPECT_EQ(received.find_first_not_of('x'), std::string::npos);
}

TEST_F(Bridge, AnUpstreamRefusalOrFailureIsABadGateway) {
  start_bridge("http");
  const std::pair<std::string_view, std::string_view> cases[] = {
      {kConnect, "HTTP/1.1 403 Forbidden\r\n\r\n"},
      {kConnect, "SSH-2.0\r\n\r\n"},
      {"GET http://shop.example/ HTTP/1.1\r\n\r\n", "HTTP/1.1 407 Who are you\r\nProxy-Authenticate: Basic\r\n\r\n"},
  };
  for (const auto& [request, answer] : cases) {
    Socket browser = browser_sends(request);
    Socket proxy = accept();
    send(proxy, answer);
    EXPECT_THAT(run(read_up_to(browser)), StartsWith("HTTP/1.1 502")) << answer;
  }
  upstream.reset();
  Socket browser = browser_sends(kConnect);
  EXPECT_THAT(run(read_up_to(browser)), StartsWith("HTTP/1.1 502"));
}

Task<IoResult<>> echo_tunnel(Connection connection) {
  CO_TRY(co_await connection.read_head());
  CO_TRY(co_await connection.write("HTTP/1.1 200 OK\r\n\r\n"));
  co_return co_await connection.forward_to(connection);
}

Task<> serve_echoes(async::Listener& listener) {
  async::TaskSet tunnels;
  while (auto socket = co_await listener.accept()) {
    tunnels.spawn(async::ignore_result(echo_tunnel(Connection(std::make_unique<Socket>(std::move(*socket))))));
  }
}

Task<> send_and_finish(Socket& socket, std::string bytes) {
  if (co_await socket.write_all(bytes)) co_await socket.shutdown_send();
}

TEST_F(Bridge, AnUpstreamThatHangsUpDuringAnUploadIsStillAnswered) {
  start_bridge("http");
  const std::string body(16 * 1024 * 1024, 'x');
  const std::string head = fmt::format("POST http://shop.example/ HTTP/1.1\r\nContent-Length: {}\r\n\r\n", body.size());
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"HTTP/1.1 413 Too Large\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 413"},
      {"HTTP/1.1 407 Who are you\r\n\r\n", "HTTP/1.1 502"},
      {"", "HTTP/1.1 502"},
  };
  for (const auto& [answer, expected] : cases) {
    Socket browser = browser_sends(head);
    {
      Socket proxy = accept();
      send(browser, std::string_view(body).substr(0, 1024));
      expect(proxy, "POST");
      send(proxy, answer);
    }
    send(browser, std::string_view(body).substr(1024));
    EXPECT_THAT(run(read_up_to(browser)), StartsWith(std::string(expected))) << answer;
  }
}

Task<std::string> round_trip(std::uint16_t port, std::string bytes) {
  Socket socket = *co_await Socket::connect("127.0.0.1", port);
  co_return std::get<1>(co_await async::join(send_and_finish(socket, std::move(bytes)), read_up_to(socket)));
}

TEST_F(Bridge, BadClientsEndOnlyTheirOwnConnectionAmongManyTunnels) {
  start_bridge("http");
  const async::TaskHandle echoes = async::spawn(serve_echoes(*upstream));
  browser_sends("CONNECT shop.exam");  // and vanishes

  std::vector<std::string> payloads;
  std::vector<Task<std::string>> clients;
  for (int i = 0; i < 200; ++i) {
    payloads.push_back(base::random_bytes(200'000));
    clients.push_back(round_trip(port, std::string(kConnect) + payloads.back()));
  }
  for (const std::string& bad :
       {"\x16\3\1 garbage\r\n\r\n"s, "GET /local HTTP/1.1\r\n\r\n"s, "CONNECT h HTTP/1.1\r\n\r\n"s,
        "CONNECT h:1 HTTP/1.1\r\nX: " + std::string(kMaxHeadBytes, 'x') + "\r\n\r\n"}) {
    clients.push_back(round_trip(port, bad));
  }

  const std::vector<std::string> answers = run(async::join_all(std::move(clients)));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (i < payloads.size()) {
      EXPECT_TRUE(answers[i] == kEstablished + payloads[i]) << i;
    } else {
      EXPECT_THAT(answers[i], StartsWith("HTTP/1.1 400"));
    }
  }
}

}  // namespace
}  // namespace galvertine::proxy_bridge
