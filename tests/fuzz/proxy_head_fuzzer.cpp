// Input: the head of a request to the loopback proxy, or of an upstream proxy's response. Nothing in it may add a line
// to what the bridge sends on, or bring credentials to an origin.
#include <algorithm>

#include "base/text.h"
#include "fuzzer.h"
#include "proxy_bridge/http_head.h"

namespace galvertine::fuzz {
namespace {

using namespace proxy_bridge;

// With a single empty line, at the end, and no other kind of line break.
bool is_one_head(std::string_view text) {
  return text.find("\r\n\r\n") == text.size() - 4 &&
         base::replace_all(text, "\r\n", "").find_first_of("\r\n") == std::string::npos;
}

std::size_t count_lines(std::string_view head, std::string_view start) {
  return base::split(base::to_ascii_lower(head), fmt::format("\r\n{}", start)).size() - 1;
}

void check_request(const ProxyRequest& request) {
  const UpstreamProxy proxy{.username = "user", .password = base::SecretString("secret")};
  const std::string& host = request.destination.host;
  REQUIRE(!host.empty() && std::ranges::all_of(host, [](char byte) { return byte > ' '; }));

  const std::string forwarded =
      request.is_tunnel() ? connect_head(request.destination, proxy) : head_for_proxy(request, proxy);
  REQUIRE(is_one_head(forwarded) && count_lines(forwarded, "proxy-authorization:") == 1);
  const auto understood = parse_proxy_request(forwarded);
  REQUIRE(understood && understood->destination.authority() == request.destination.authority());
  if (request.is_tunnel()) return;

  const std::string direct = head_for_origin(request);
  REQUIRE(request.origin_target.starts_with('/'));
  REQUIRE(is_one_head(direct) && count_lines(direct, "proxy-authorization:") == 0);
}

}  // namespace

void check_input(std::string_view input) {
  // A head is read up to its first empty line.
  const std::size_t end = input.find("\r\n\r\n");
  const std::string_view head = end == input.npos ? input : input.substr(0, end + 4);
  if (const auto request = parse_proxy_request(head)) check_request(*request);
  if (const auto response = parse_response_head(head)) {
    REQUIRE(is_one_head(response->closing_head) && count_lines(response->closing_head, "connection:") == 1);
  }
}

}  // namespace galvertine::fuzz
