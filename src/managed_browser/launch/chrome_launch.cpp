#include "managed_browser/launch/chrome_launch.h"

#include <array>
#include <string>
#include <utility>

#include "managed_browser/best_effort.h"
#include "protocol/bridge.h"

namespace galvertine::managed_browser {

using protocol::BridgeReference;

protocol::RpcTask<BridgeReference> get_chromium_browser_type(protocol::RpcPeer& peer, std::string_view complaint) {
  const BridgeReference playwright = CO_TRY(co_await protocol::bridge_root(peer, "playwright"));
  const protocol::BridgeReply chromium = CO_TRY(co_await protocol::bridge_get(peer, playwright, "chromium"));
  auto browser_type = chromium.value.reference();
  if (!browser_type) co_return fail(protocol::RpcError::unexpected_value(std::string(complaint)));
  co_return *std::move(browser_type);
}

protocol::RpcTask<LaunchedChrome> launch_chrome(protocol::RpcPeer& peer, json::Object options,
                                                std::string_view complaint) {
  const BridgeReference browser_type =
      CO_TRY(co_await get_chromium_browser_type(peer, "Playwright.chromium did not return a browser-type reference"));
  auto browser =
      co_await protocol::bridge_call_for_reference(peer, browser_type, "launch", {std::move(options)}, complaint);
  if (browser) co_return LaunchedChrome{browser->detach(), browser_type};
  co_await async::ignore_result(protocol::bridge_release(peer, browser_type));
  co_return fail(std::move(browser).error());
}

Task<> close_chrome(protocol::RpcPeer& peer, const LaunchedChrome& chrome) {
  co_await async::ignore_result(protocol::bridge_call(peer, chrome.browser, "close"));
  co_await release_chrome(peer, chrome);
}

Task<> release_chrome(protocol::RpcPeer& peer, const LaunchedChrome& chrome) {
  return best_effort(protocol::bridge_release(peer, std::array{chrome.browser, chrome.browser_type}));
}

}  // namespace galvertine::managed_browser
