// The parameters of the session methods and of "browser/go".
//
// The readers check keys, kinds and ranges, and refuse unknown keys. What the values mean is the method's business.
// Absent params are passed as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/secret_string.h"
#include "json/read.h"
#include "protocol/bridge_value.h"

namespace galvertine::protocol {

enum class CapabilityMode { Agent, NavigationOnly };

struct SessionViewport {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const SessionViewport&) const = default;
};

struct SessionLoggingParams {
  std::optional<std::string> level;
};

struct SessionStartBrowserParams {
  CapabilityMode capability_mode = CapabilityMode::Agent;
  std::optional<std::string> start_url;
  std::optional<bool> headless;
  std::optional<SessionViewport> viewport;
  std::optional<bool> use_proxy;
  std::optional<std::uint64_t> default_timeout_ms;
  std::optional<BridgeReference> context_options;
};

// What starting and attaching have in common.
struct SessionParams {
  std::string sdk_session_id;
  std::optional<base::SecretString> api_key;
  std::optional<std::uint64_t> llm_timeout_ms;
  // Both are kept as received, and read at each use.
  std::optional<json::Value> default_agent_options;
  std::optional<json::Value> default_step_options;
  std::optional<SessionLoggingParams> logging;
};

struct SessionStartParams : SessionParams {
  SessionStartBrowserParams browser;
};

struct SessionAttachParams : SessionParams {
  BridgeReference page;
};

struct SessionCloseParams {
  std::string session_id;
};

struct SessionPreflightParams {
  std::optional<base::SecretString> api_key;
  std::optional<std::uint64_t> timeout_ms;
  std::optional<bool> check_browser;
};

struct BrowserGoParams {
  std::string session_id;
  std::string url;
  std::optional<std::string> wait_until;
  std::optional<std::uint64_t> timeout_ms;
};

json::ReadResult<SessionStartParams> parse_session_start_params(const json::Value& params);
json::ReadResult<SessionAttachParams> parse_session_attach_params(const json::Value& params);
json::ReadResult<SessionCloseParams> parse_session_close_params(const json::Value& params);
json::ReadResult<SessionPreflightParams> parse_session_preflight_params(const json::Value& params);
json::ReadResult<BrowserGoParams> parse_browser_go_params(const json::Value& params);

}  // namespace galvertine::protocol
