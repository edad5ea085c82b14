#include "protocol/sdk/session_params.h"

#include "json/record.h"

namespace galvertine::protocol {
namespace {

using json::defaulted;
using json::field;

json::ReadResult<base::SecretString> read_secret(const json::Value& value) {
  return base::SecretString(TRY(json::read<std::string>(value)));
}

constexpr auto kCapabilityMode = json::words<CapabilityMode>({
    {"agent", CapabilityMode::Agent},
    {"navigation-only", CapabilityMode::NavigationOnly},
});

// clang-format off
constexpr auto kViewport = json::strict_record<SessionViewport>("SessionViewport",
    field("width",  &SessionViewport::width),
    field("height", &SessionViewport::height));

constexpr auto kLogging = json::strict_record<SessionLoggingParams>("SessionLoggingParams",
    field("level", &SessionLoggingParams::level));

constexpr auto kBrowser = json::strict_record<SessionStartBrowserParams>("SessionStartBrowserParams",
    defaulted("capabilityMode", &SessionStartBrowserParams::capability_mode, kCapabilityMode),
    field("startUrl",           &SessionStartBrowserParams::start_url),
    field("headless",           &SessionStartBrowserParams::headless),
    field("viewport",           &SessionStartBrowserParams::viewport, kViewport),
    field("useProxy",           &SessionStartBrowserParams::use_proxy),
    field("defaultTimeoutMs",   &SessionStartBrowserParams::default_timeout_ms),
    field("contextOptions",     &SessionStartBrowserParams::context_options, decode_bridge_reference));

template <class Params>
constexpr auto session_record(std::string_view name, auto last_field) {
  return json::strict_record<Params>(name,
      field("sdkSessionId",        &SessionParams::sdk_session_id),
      field("apiKey",              &SessionParams::api_key, read_secret),
      field("llmTimeoutMs",        &SessionParams::llm_timeout_ms),
      field("defaultAgentOptions", &SessionParams::default_agent_options),
      field("defaultStepOptions",  &SessionParams::default_step_options),
      field("logging",             &SessionParams::logging, kLogging),
      last_field);
}

constexpr auto kStart = session_record<SessionStartParams>("SessionStartParams",
    field("browser", &SessionStartParams::browser, kBrowser));

constexpr auto kAttach = session_record<SessionAttachParams>("SessionAttachParams",
    field("page", &SessionAttachParams::page, decode_bridge_reference));

constexpr auto kClose = json::strict_record<SessionCloseParams>("SessionCloseParams",
    field("sessionId", &SessionCloseParams::session_id));

constexpr auto kPreflight = json::strict_record<SessionPreflightParams>("SessionPreflightParams",
    field("apiKey",       &SessionPreflightParams::api_key, read_secret),
    field("timeoutMs",    &SessionPreflightParams::timeout_ms),
    field("checkBrowser", &SessionPreflightParams::check_browser));

constexpr auto kBrowserGo = json::strict_record<BrowserGoParams>("BrowserGoParams",
    field("sessionId", &BrowserGoParams::session_id),
    field("url",       &BrowserGoParams::url),
    field("waitUntil", &BrowserGoParams::wait_until),
    field("timeout",   &BrowserGoParams::timeout_ms));
// clang-format on

}  // namespace

json::ReadResult<SessionStartParams> parse_session_start_params(const json::Value& params) {
  return kStart(params);
}

json::ReadResult<SessionAttachParams> parse_session_attach_params(const json::Value& params) {
  return kAttach(params);
}

json::ReadResult<SessionCloseParams> parse_session_close_params(const json::Value& params) {
  return kClose(params);
}

json::ReadResult<SessionPreflightParams> parse_session_preflight_params(const json::Value& params) {
  return kPreflight(params);
}

json::ReadResult<BrowserGoParams> parse_browser_go_params(const json::Value& params) {
  return kBrowserGo(params);
}

}  // namespace galvertine::protocol
