// Makes one session's browser context inside a generation: its proxy, its registration with the target policy and the
// trace broker, its init scripts, its first page and that page's navigation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "async/cancellation.h"
#include "json/value.h"
#include "managed_browser/browser_error.h"
#include "managed_browser/context/context_resources.h"
#include "managed_browser/session_browser.h"
#include "protocol/rpc_peer.h"
#include "protocol/sdk/session_params.h"
#include "stealth/host_profile.h"
#include "stealth/launch_settings.h"

namespace galvertine::managed_browser {

struct ContextRequest {
  stealth::HostProfile host;
  stealth::LaunchSettings settings;
  json::Object pass_through;
  protocol::CapabilityMode capability = protocol::CapabilityMode::Agent;
  bool use_proxy = false;
  std::string start_url;  // empty for none
  std::uint64_t navigation_timeout_ms = 0;
  // Consulted between steps.
  async::CancellationSignal cancellation;
};

// Whether this succeeds, fails or is abandoned, `resources` holds all that it has acquired. Creations in one generation
// must not overlap: a new context's id is found by comparing Chrome's list of contexts before and after.
BrowserTask<ManagedSessionBrowser> create_managed_context(protocol::RpcPeer& peer,
                                                          std::shared_ptr<ManagedGeneration> generation,
                                                          const ContextRequest& request,
                                                          ManagedContextResources& resources);

}  // namespace galvertine::managed_browser
