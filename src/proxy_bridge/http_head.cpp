#include "proxy_bridge/http_head.h"

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>

#include "base/encoding.h"
#include "base/text.h"
#include "proxy_bridge/url_endpoint.h"

namespace galvertine::proxy_bridge {
namespace {

constexpr std::string_view kHttpPrefix = "http://";
constexpr std::uint16_t kHttpPort = 80;
constexpr std::array<std::string_view, 5> kHopHeaders = {"connection", "keep-alive", "proxy-authenticate",
                                                         "proxy-authorization", "proxy-connection"};

struct Head {
  std::string_view start_line;
  std::string end_to_end_lines;
};

std::optional<Head> split_head(std::string_view text) {
  constexpr std::string_view kEnd = "\r\n\r\n";
  if (!text.ends_with(kEnd)) return std::nullopt;
  const auto lines = base::split(text.substr(0, text.size() - kEnd.size()), "\r\n");
  const auto has_stray_break = [](std::string_view line) { return line.find_first_of("\r\n") != line.npos; };
  if (std::ranges::any_of(lines, has_stray_break)) return std::nullopt;

  Head head{.start_line = lines.front()};
  for (const std::string_view line : std::span(lines).subspan(1)) {
    const std::string name = base::to_ascii_lower(line.substr(0, line.find(':')));
    if (std::ranges::find(kHopHeaders, name) == kHopHeaders.end()) head.end_to_end_lines.append(line).append("\r\n");
  }
  return head;
}

std::optional<Endpoint> parse_endpoint(std::string_view authority, std::optional<std::uint16_t> default_port) {
  const auto parsed = boost::urls::parse_authority(authority);
  return parsed ? endpoint_of(*parsed, default_port) : std::nullopt;
}

// Browsers send paths that a strict URL parser refuses, so only the authority is parsed.
std::optional<Endpoint> read_absolute_target(std::string_view target, std::string& origin_target) {
  if (!base::equals_ignoring_ascii_case(target.substr(0, kHttpPrefix.size()), kHttpPrefix)) return std::nullopt;
  target.remove_prefix(kHttpPrefix.size());
  const std::string_view authority = target.substr(0, target.find_first_of("/?"));
  const std::string_view rest = target.substr(authority.size());
  origin_target = rest.starts_with('/') ? std::string(rest) : fmt::format("/{}", rest);
  return parse_endpoint(authority, kHttpPort);
}

std::string authorization_line(const UpstreamProxy& proxy) {
  return fmt::format("Proxy-Authorization: Basic {}\r\n",
                     base::base64_encode(proxy.username + ":" + proxy.password.expose()));
}

}  // namespace

std::optional<ProxyRequest> parse_proxy_request(std::string_view text) {
  auto head = split_head(text);
  if (!head) return std::nullopt;
  const auto words = base::split(head->start_line, " ");
  if (words.size() != 3 || words[0].empty() || !words[2].starts_with("HTTP/1.")) return std::nullopt;

  ProxyRequest request{.method = std::string(words[0]),
                       .absolute_target = std::string(words[1]),
                       .version = std::string(words[2]),
                       .header_lines = std::move(head->end_to_end_lines)};
  auto destination = request.is_tunnel() ? parse_endpoint(words[1], std::nullopt)
                                         : read_absolute_target(words[1], request.origin_target);
  if (!destination) return std::nullopt;
  request.destination = std::move(*destination);
  return request;
}

std::optional<ResponseHead> parse_response_head(std::string_view text) {
  const auto head = split_head(text);
  if (!head) return std::nullopt;
  const auto words = base::split(head->start_line, " ");
  if (words.size() < 2 || !words[0].starts_with("HTTP/1.") || words[1].size() != 3) return std::nullopt;
  const auto status = base::parse_integer<int>(words[1]);
  if (!status) return std::nullopt;
  return ResponseHead{*status,
                      fmt::format("{}\r\n{}Connection: close\r\n\r\n", head->start_line, head->end_to_end_lines)};
}

std::string connect_head(const Endpoint& destination, const UpstreamProxy& proxy) {
  return fmt::format("CONNECT {0} HTTP/1.1\r\nHost: {0}\r\n{1}\r\n", destination.authority(),
                     authorization_line(proxy));
}

std::string head_for_proxy(const ProxyRequest& request, const UpstreamProxy& proxy) {
  return fmt::format("{} {} {}\r\n{}{}Connection: close\r\n\r\n", request.method, request.absolute_target,
                     request.version, request.header_lines, authorization_line(proxy));
}

std::string head_for_origin(const ProxyRequest& request) {
  return fmt::format("{} {} {}\r\n{}Connection: close\r\n\r\n", request.method, request.origin_target, request.version,
                     request.header_lines);
}

}  // namespace galvertine::proxy_bridge
