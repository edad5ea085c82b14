// Starts and ends a Chrome through the SDK's Playwright.
#pragma once

#include <string_view>

#include "async/task.h"
#include "json/value.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::managed_browser {

struct LaunchedChrome {
  protocol::BridgeReference browser;
  protocol::BridgeReference browser_type;
};

// In both, `complaint` is the failure text for an answer that is not a reference.
protocol::RpcTask<protocol::BridgeReference> get_chromium_browser_type(protocol::RpcPeer& peer,
                                                                       std::string_view complaint);
protocol::RpcTask<LaunchedChrome> launch_chrome(protocol::RpcPeer& peer, json::Object options,
                                                std::string_view complaint);

// Neither reports a failure, and neither waits on the SDK for a release longer than a teardown step. Closing also
// releases.
Task<> close_chrome(protocol::RpcPeer& peer, const LaunchedChrome& chrome);
Task<> release_chrome(protocol::RpcPeer& peer, const LaunchedChrome& chrome);

}  // namespace galvertine::managed_browser
