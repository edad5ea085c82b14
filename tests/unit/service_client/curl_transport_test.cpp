// What needs a server that speaks TLS is tested end to end, through the preflight.
#include "service_client/http/curl_transport.h"

#include <array>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "async/socket.h"
#include "service_client/identity/identity.h"
#include "support/async_test.h"
#include "support/files.h"

namespace galvertine::service_client {
namespace {

// The server accepts connections and never says a word.
class CurlTransportTest : public testing::AsyncTest {
 protected:
  // Real sockets do not follow a simulated clock, so this fixture needs real time.
  CurlTransportTest() : AsyncTest(async::TimeMode::Real) {}

  HttpRequest request_with(base::Duration timeout) const {
    return {.url = fmt::format("https://127.0.0.1:{}/", server.port()), .timeout = timeout};
  }

  // Keeps curl from sending the loopback requests through a proxy named in the environment. It is
  // declared before the transport so that it is set when the transport is built.
  testing::ScopedEnvironment no_proxy{"no_proxy", "*"};
  async::Listener server = async::Listener::bind_loopback().value();
  std::unique_ptr<HttpTransport> transport = make_curl_transport(service_identity().trust_roots).value();
};

TEST_F(CurlTransportTest, AnAbandonedRequestHangsUpAndLeavesOthersAlone) {
  testing::Started abandoned(transport->send(request_with(base::Duration::max())));
  // Accepted before the second request starts, so this connection surely belongs to the first.
  async::Socket connection = run(server.accept()).value();
  testing::Started other(transport->send(request_with(base::Duration::max())));
  std::optional<async::Socket> other_connection = run(server.accept()).value();

  abandoned.abort();
  // The client's opening TLS bytes may already be waiting, so they are drained until the read
  // reports the end or an error.
  std::array<char, 4096> buffer{};
  while (run(connection.read_some(buffer)).value_or(0) > 0) continue;
  EXPECT_FALSE(other.done());

  // Closing the server's side before any handshake fails the request while it is still being sent.
  other_connection.reset();
  run(other.join());
  EXPECT_EQ(other.result().error().stage, HttpFailure::Stage::Sending);
}

TEST_F(CurlTransportTest, ATimeoutBelowAMillisecondStillEnds) {
  // Cut down to whole milliseconds this would be 0, which libcurl takes as no timeout at all, and
  // the silent server would then hold the test forever.
  EXPECT_FALSE(run(transport->send(request_with(1ns))));
}

TEST_F(CurlTransportTest, AControlByteNeverReachesAHeader) {
  for (const char control : {'\n', '\r', '\0', '\x7F'}) {
    // The long timeout ensures that the refusal comes from the header check and not from the
    // clock.
    HttpRequest request = request_with(1h);
    request.headers.emplace_back("Authorization", fmt::format("Bearer secret{}X-Admin: 1", control));
    EXPECT_EQ(run(transport->send(request)).error().message, "the Authorization header holds a control byte");
  }
}

}  // namespace
}  // namespace galvertine::service_client
