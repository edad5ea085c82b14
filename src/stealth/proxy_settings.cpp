#include "stealth/proxy_settings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "base/environment.h"
#include "base/numbers.h"
#include "base/text.h"

namespace galvertine::stealth {
namespace {

template <class T>
using SettingResult = Result<T, std::string>;

constexpr std::array<std::string_view, 5> kSchemes = {"http", "https", "socks", "socks4", "socks5"};

// A blank variable counts as unset.
std::optional<std::string> setting(const char* variable) {
  auto value = base::environment_variable(variable);
  return value && !base::is_blank(*value) ? value : std::nullopt;
}

// "[scheme://][user[:password]@]host[:port]"; the scheme defaults to http.
std::optional<ProxyEntry> parse_proxy(std::string_view text) {
  text = base::trim(text);
  const std::string with_scheme = text.contains("://") ? std::string(text) : fmt::format("http://{}", text);
  const auto url = boost::urls::parse_uri(with_scheme);
  if (!url || url->encoded_host().empty()) return std::nullopt;

  const std::string scheme = base::to_ascii_lower(url->scheme());
  if (std::ranges::find(kSchemes, scheme) == kSchemes.end()) return std::nullopt;
  if (url->has_port() && !base::parse_integer<std::uint16_t>(url->port())) return std::nullopt;
  // Anything behind the port is most likely the rest of a password whose "/", "?" or "#" was not escaped.
  if (url->encoded_path().size() > 1 || url->has_query() || url->has_fragment()) return std::nullopt;

  const boost::urls::authority_view authority = url->authority();
  ProxyEntry entry{.server = fmt::format("{}://{}", scheme, std::string(authority.encoded_host_and_port()))};
  if (!url->encoded_user().empty()) entry.username = url->user();
  if (url->has_password()) entry.password = base::SecretString(url->password());
  return entry;
}

SettingResult<ProxyEntry> read_proxy(std::string_view text, std::string_view source) {
  if (auto entry = parse_proxy(text)) return std::move(*entry);
  return fail(fmt::format("{} is not a valid HTTP, HTTPS, SOCKS4 or SOCKS5 proxy URL", source));
}

SettingResult<std::optional<ProxyEntry>> read_single_proxy() {
  constexpr const char* kProviderServer = "BRIGHT_DATA_SERVER";
  for (const char* variable :
       {"GALVERTINE_PROXY", "BRIGHT_DATA_PROXY_URL", kProviderServer, "PLAYWRIGHT_PROXY_SERVER"}) {
    const auto value = setting(variable);
    if (!value) continue;
    ProxyEntry entry = TRY(read_proxy(*value, variable));
    if (std::string_view(variable) == kProviderServer) {
      if (auto username = setting("BRIGHT_DATA_USERNAME")) entry.username = std::move(username);
      if (auto password = setting("BRIGHT_DATA_PASSWORD")) entry.password = base::SecretString(std::move(*password));
    }
    return entry;
  }
  return std::nullopt;
}

SettingResult<ProxyPool> read_pool_list(std::string_view list) {
  const std::string comma_separated = base::replace_all(list, "\n", ",");
  ProxyPool pool;
  for (const std::string_view item : base::split(comma_separated, ",")) {
    if (base::is_blank(item)) continue;
    const std::string source = fmt::format("entry {} of GALVERTINE_PROXY_LIST", pool.entries.size() + 1);
    pool.entries.push_back(TRY(read_proxy(item, source)));
  }
  return pool;
}

SettingResult<ProxyPool> read_pool_file(const std::string& path) {
  std::ifstream file(path);
  ProxyPool pool;
  std::string line;
  for (std::size_t number = 1; std::getline(file, line); ++number) {
    if (base::is_blank(line) || base::trim(line).starts_with('#')) continue;
    pool.entries.push_back(TRY(read_proxy(line, fmt::format("line {} of GALVERTINE_PROXY_FILE", number))));
  }
  if (!file.eof()) return fail("GALVERTINE_PROXY_FILE does not name a readable file");
  return pool;
}

}  // namespace

std::optional<ProxyEntry> ProxyPool::take_next() const {
  static std::atomic<std::size_t> turns = 0;
  if (entries.empty()) return std::nullopt;
  return entries[turns++ % entries.size()];
}

SettingResult<ProxySettings> read_proxy_settings() {
  ProxySettings settings{.single = TRY(read_single_proxy())};
  if (const auto list = setting("GALVERTINE_PROXY_LIST")) {
    settings.pool = TRY(read_pool_list(*list));
  } else if (const auto path = setting("GALVERTINE_PROXY_FILE")) {
    settings.pool = TRY(read_pool_file(*path));
  }
  return settings;
}

}  // namespace galvertine::stealth
