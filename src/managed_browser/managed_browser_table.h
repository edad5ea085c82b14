// Owns every Chrome that the runtime drives, and gives each session a browser context in one of them.
//
// Sessions with the same locale and headless flag share one launched Chrome, a "generation", which closes when its last
// session is released. A generation that cannot be kept under the runtime's policy is closed at once ("fails closed")
// and is replaced by the next provisioning that would have used it. Provisionings and releases take turns, each from
// beginning to end.
#pragma once

#include <map>
#include <memory>

#include "async/cancellation.h"
#include "async/semaphore.h"
#include "event_router/bridge_event_router.h"
#include "managed_browser/browser_error.h"
#include "managed_browser/browser_services.h"
#include "managed_browser/session_browser.h"
#include "protocol/rpc_peer.h"
#include "protocol/sdk/session_params.h"

namespace galvertine::managed_browser {

struct ContextRequest;

class ManagedBrowserTable {
 public:
  // The peer and the router must outlive the table.
  ManagedBrowserTable(protocol::RpcPeer& peer, event_router::BridgeEventRouter& router) : services_{peer, router} {}
  ManagedBrowserTable(const ManagedBrowserTable&) = delete;
  ManagedBrowserTable& operator=(const ManagedBrowserTable&) = delete;

  // Creates a context and its first page, launching Chrome if need be. A failure leaves nothing behind. Unless `params`
  // say otherwise the browser is headless, uses no proxy and gives a navigation 60 seconds.
  BrowserTask<ManagedSessionBrowser> provision_managed_browser(protocol::SessionStartBrowserParams params,
                                                               async::CancellationSignal cancellation);

  // Closes the session's context, and its Chrome if no other session uses that. Call it once for each provisioning.
  Task<> release_session_browser(ManagedSessionBrowser session);

 private:
  using Generation = std::shared_ptr<ManagedGeneration>;

  Task<Generation> find_healthy_generation(const GenerationKey& key);
  BrowserTask<Generation> launch_generation(const GenerationKey& key, const async::CancellationSignal& cancellation);
  BrowserTask<ManagedSessionBrowser> open_context(const Generation& generation, const ContextRequest& request);
  Task<> retire_if_unused(const Generation& generation);
  Task<> retire(Generation generation);

  BrowserServices services_;
  async::Mutex turn_;
  std::map<GenerationKey, Generation> generations_;
};

}  // namespace galvertine::managed_browser
