#include "proxy_bridge/socks.h"

#include <arpa/inet.h>

#include <optional>

namespace galvertine::proxy_bridge {
namespace {

using async::IoResult;

constexpr char kConnect = 1;

constexpr char kSocks4 = 4;
constexpr char kSocks4Granted = 0x5A;
constexpr std::size_t kSocks4ReplyBytes = 8;
constexpr std::string_view kSocks4NameFollows("\0\0\0\1", 4);

constexpr char kSocks5 = 5;
constexpr char kSucceeded = 0;
constexpr char kNoAuthentication = 0;
constexpr char kPasswordAuthentication = 2;
constexpr char kPasswordExchangeVersion = 1;
constexpr char kIpv4Address = 1;
constexpr char kDomainName = 3;
constexpr char kIpv6Address = 4;

constexpr std::size_t kIpv4Bytes = 4;
constexpr std::size_t kIpv6Bytes = 16;
constexpr std::size_t kPortBytes = 2;

std::string port_bytes(std::uint16_t port) {
  return {static_cast<char>(port >> 8), static_cast<char>(port)};
}

std::string counted(const std::string& field) {
  return static_cast<char>(field.size()) + field;
}

std::optional<std::string> address_bytes(int family, const std::string& host) {
  std::string bytes(family == AF_INET ? kIpv4Bytes : kIpv6Bytes, '\0');
  if (::inet_pton(family, host.c_str(), bytes.data()) != 1) return std::nullopt;
  return bytes;
}

std::string socks5_address(const std::string& host) {
  if (const auto ipv4 = address_bytes(AF_INET, host)) return kIpv4Address + *ipv4;
  if (const auto ipv6 = address_bytes(AF_INET6, host)) return kIpv6Address + *ipv6;
  return kDomainName + counted(host);
}

Task<IoResult<std::string>> ask(Connection& upstream, std::string message, std::size_t reply_bytes) {
  CO_TRY(co_await upstream.write(message));
  co_return co_await upstream.read_exactly(reply_bytes);
}

Task<IoResult<>> authenticate_socks5(Connection& upstream, const UpstreamProxy& proxy) {
  const std::string offer = kSocks5 + counted({kNoAuthentication, kPasswordAuthentication});
  const std::string choice = CO_TRY(co_await ask(upstream, offer, 2));
  if (choice[0] != kSocks5) co_return protocol_failure();
  if (choice[1] == kNoAuthentication) co_return {};
  if (choice[1] != kPasswordAuthentication) co_return protocol_failure();

  const std::string login = kPasswordExchangeVersion + counted(proxy.username) + counted(proxy.password.expose());
  const std::string verdict = CO_TRY(co_await ask(upstream, login, 2));
  if (verdict[1] != kSucceeded) co_return protocol_failure();
  co_return {};
}

Task<IoResult<>> skip_bound_address(Connection& upstream, char address_type) {
  std::size_t size = 0;
  switch (address_type) {
    case kIpv4Address: size = kIpv4Bytes; break;
    case kIpv6Address: size = kIpv6Bytes; break;
    case kDomainName: size = static_cast<unsigned char>(CO_TRY(co_await upstream.read_exactly(1))[0]); break;
    default: co_return protocol_failure();
  }
  CO_TRY(co_await upstream.read_exactly(size + kPortBytes));
  co_return {};
}

}  // namespace

Task<IoResult<>> open_socks4_tunnel(Connection& upstream, const UpstreamProxy& proxy, const Endpoint& destination) {
  const auto ipv4 = address_bytes(AF_INET, destination.host);
  std::string request = std::string{kSocks4, kConnect} + port_bytes(destination.port) +
                        ipv4.value_or(std::string(kSocks4NameFollows)) + proxy.username + '\0';
  if (!ipv4) request += destination.host + '\0';
  const std::string reply = CO_TRY(co_await ask(upstream, std::move(request), kSocks4ReplyBytes));
  if (reply[1] != kSocks4Granted) co_return protocol_failure();
  co_return {};
}

Task<IoResult<>> open_socks5_tunnel(Connection& upstream, const UpstreamProxy& proxy, const Endpoint& destination) {
  if (destination.host.size() > kMaxSocksFieldBytes) co_return protocol_failure();
  CO_TRY(co_await authenticate_socks5(upstream, proxy));
  const std::string request =
      std::string{kSocks5, kConnect, 0} + socks5_address(destination.host) + port_bytes(destination.port);
  const std::string reply = CO_TRY(co_await ask(upstream, request, 4));
  if (reply[0] != kSocks5 || reply[1] != kSucceeded) co_return protocol_failure();
  co_return co_await skip_bound_address(upstream, reply[3]);
}

}  // namespace galvertine::proxy_bridge
