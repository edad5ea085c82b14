// Decides how the Chrome of a new generation is launched: which executable, of which version, under which policy.
#pragma once

#include <optional>

#include "managed_browser/browser_error.h"
#include "managed_browser/session_browser.h"
#include "protocol/rpc_peer.h"
#include "stealth/chrome.h"
#include "stealth/launch_policy.h"
#include "stealth/user_agent.h"

namespace galvertine::managed_browser {

struct LaunchPlan {
  stealth::ChromeVersion version;
  stealth::LaunchPolicy policy;
  // Without one the launch goes ahead, and the creation of a context fails.
  std::optional<stealth::MaterializedFingerprint> fingerprint;
};

// May launch throwaway browsers to learn the version and the fingerprint. None outlives the call.
BrowserTask<LaunchPlan> prepare_launch_plan(protocol::RpcPeer& peer, GenerationKey key);

}  // namespace galvertine::managed_browser
