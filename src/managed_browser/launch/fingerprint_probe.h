// Learns the client-hint brand lists of a Chrome executable by asking it. A throwaway browser loads one page from a
// loopback port, because only a secure context is shown those lists.
#pragma once

#include <optional>

#include "json/value.h"
#include "protocol/rpc_peer.h"
#include "stealth/chrome.h"
#include "stealth/user_agent.h"

namespace galvertine::managed_browser {

// Nothing when the page gives no answer that fits `version`; a failure when the SDK cannot give a browser, context or
// page. Either way the browser is closed, its objects are released and the port is shut.
protocol::RpcTask<std::optional<stealth::MaterializedFingerprint>> probe_browser_fingerprint(
    protocol::RpcPeer& peer, json::Object launch_options, stealth::ChromeVersion version);

}  // namespace galvertine::managed_browser
