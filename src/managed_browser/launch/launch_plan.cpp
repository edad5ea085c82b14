#include "managed_browser/launch/launch_plan.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "async/pool.h"
#include "managed_browser/launch/chrome_launch.h"
#include "managed_browser/launch/fingerprint_probe.h"
#include "protocol/bridge.h"

namespace galvertine::managed_browser {
namespace {

BrowserResult<stealth::ChromeVersion> read_reported_version(const protocol::BridgeValue& answer) {
  const auto text = answer.string();
  if (!text) return fail(protocol::RpcError::unexpected_value("Browser.version() did not return a string"));
  const auto version = stealth::parse_chrome_version(*text);
  if (!version) {
    return fail(BrowserPolicy{
        fmt::format("Playwright Browser.version() did not contain a four-part Chrome version: {}", *text)});
  }
  TRY(or_policy_failure(stealth::require_supported_version(*version)));
  return *version;
}

// For an executable that does not print its version.
BrowserTask<stealth::ChromeVersion> read_chrome_version_by_launch(protocol::RpcPeer& peer, json::Object options) {
  const LaunchedChrome chrome = CO_TRY(co_await launch_chrome(
      peer, std::move(options), "fallback BrowserType.launch() did not return a Browser reference"));
  auto answer = co_await protocol::bridge_call(peer, chrome.browser, "version");
  co_await close_chrome(peer, chrome);
  co_return read_reported_version(CO_TRY(std::move(answer)).value);
}

}  // namespace

BrowserTask<LaunchPlan> prepare_launch_plan(protocol::RpcPeer& peer, GenerationKey key) {
  const stealth::DiscoveredChrome chrome =
      CO_TRY(or_policy_failure(co_await async::run_on_pool([] { return stealth::discover_system_chrome(); })));
  const json::Value executable = CO_TRY(or_policy_failure(stealth::chrome_path_json(chrome.executable_path)));
  const json::Object throwaway_options{{"headless", true}, {"executablePath", executable}};

  LaunchPlan plan;
  if (chrome.version) {
    plan.version = *chrome.version;
  } else {
    plan.version = CO_TRY(co_await read_chrome_version_by_launch(peer, throwaway_options));
  }
  const auto build_policy = [path = chrome.executable_path, key] {
    return stealth::build_launch_policy(path, key.locale, key.headless);
  };
  plan.policy = CO_TRY(or_policy_failure(co_await async::run_on_pool(build_policy)));
  plan.fingerprint = CO_TRY(co_await probe_browser_fingerprint(peer, throwaway_options, plan.version));
  co_return plan;
}

}  // namespace galvertine::managed_browser
