// The upstream proxies that the environment configures.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/secret_string.h"

namespace galvertine::stealth {

struct ProxyEntry {
  std::string server;  // "scheme://host[:port]", never with credentials.
  std::optional<std::string> username;
  std::optional<base::SecretString> password;

  bool operator==(const ProxyEntry&) const = default;
};

struct ProxyPool {
  std::vector<ProxyEntry> entries;

  // The next entry in turn, or nothing when there is none. All pools of the process count their turns together.
  std::optional<ProxyEntry> take_next() const;
};

struct ProxySettings {
  std::optional<ProxyEntry> single;
  ProxyPool pool;
};

// May read a file. A failure names the variable at fault and never shows its value.
Result<ProxySettings, std::string> read_proxy_settings();

}  // namespace galvertine::stealth
