// Throughput of one tunnel to an upstream proxy, without the bridge and through it. The browser and the upstream are
// threads with blocking sockets, so the loop runs nothing but the bridge.
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "async/loop.h"
#include "async/pool.h"
#include "base/file_descriptor.h"
#include "base/numbers.h"
#include "proxy_bridge/proxy_bridge.h"

namespace galvertine::proxy_bridge {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
// With chunks of 64 KiB this makes 4096 * 64 KiB = 256 MiB for each tunnel.
constexpr std::size_t kChunksPerTunnel = 4096;

sockaddr_in loopback(std::uint16_t port) {
  return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
}

// Plays the upstream for one connection: it answers 200 whatever was asked, sends the chunks, and
// closes the socket on return, which is what ends the client's reading.
void serve_one_download(int listener) {
  const base::FileDescriptor socket(::accept(listener, nullptr, nullptr));
  std::string chunk(kChunkBytes, 'x');
  base::read_some(socket.get(), chunk).value();
  base::write_all(socket.get(), "HTTP/1.1 200 OK\r\n\r\n").value();
  for (std::size_t i = 0; i < kChunksPerTunnel; ++i) base::write_all(socket.get(), chunk).value();
}

std::size_t download(std::uint16_t port) {
  const base::FileDescriptor socket(::socket(AF_INET, SOCK_STREAM, 0));
  const sockaddr_in address = loopback(port);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::abort();
  base::write_all(socket.get(), "CONNECT shop.example:443 HTTP/1.1\r\n\r\n").value();
  std::string chunk(kChunkBytes, '\0');
  // Counts all that arrives until a read gives 0 at the end of the stream, the 19 bytes of the
  // response head included when there is no bridge.
  std::size_t total = 0;
  while (const std::size_t count = base::read_some(socket.get(), chunk).value()) total += count;
  return total;
}

// The bridge is started in both cases, and only the port the client connects to differs.
void tunnel(benchmark::State& state, bool through_bridge) {
  const base::FileDescriptor listener(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  auto* const generic = reinterpret_cast<sockaddr*>(&address);
  // Listening starts before any thread runs, so a client may connect before the upstream reaches
  // its accept. Port 0 lets the system choose, and getsockname then tells which port it was.
  if (::bind(listener.get(), generic, size) != 0 || ::listen(listener.get(), 1) != 0) std::abort();
  ::getsockname(listener.get(), generic, &size);
  const std::uint16_t upstream_port = ntohs(address.sin_port);

  async::EventLoop loop;
  const auto bridge = *ProxyBridge::start({.endpoint = {"127.0.0.1", upstream_port}, .username = "user"});
  const auto bridge_port = *base::parse_integer<std::uint16_t>(bridge.server().substr(bridge.server().rfind(':') + 1));
  const std::uint16_t port = through_bridge ? bridge_port : upstream_port;

  std::size_t bytes = 0;
  for (auto _ : state) {
    std::thread upstream(serve_one_download, listener.get());
    // The download blocks, so it runs on the pool while this thread's loop stays free to carry the
    // bridge's traffic.
    bytes += loop.run(async::run_on_pool([port] { return download(port); }));
    upstream.join();
  }
  // The sum already covers every iteration, so it is not multiplied by their number.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK_CAPTURE(tunnel, direct, false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tunnel, bridged, true)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace galvertine::proxy_bridge
