// Owns every Chrome that the runtime drives, and gives each session a browser context in one of them.
//
// Sessions with the same locale and headless flag share one launched Chrome, a "generation", which closes when its last
// session is released. A generation that cannot be kept under the runtime's policy is closed at once ("fails closed")
// and is replaced by the next provisioning that would have used it. A Chrome that goes away by itself (killed, crashed,
// closed by its user) leaves the table as soon as that is known, and the next provisioning launches another; its
// sessions fail until they are released. Provisionings and releases take turns, each from beginning to end.
#pragma once

#include <map>
#include <memory>
#include <string_view>

#include "async/cancellation.h"
#include "async/semaphore.h"
#include "async/spawn.h"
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

  // Whether the session's Chrome has closed, or is closing, so that nothing more can be done in it.
  static bool has_lost_browser(const ManagedSessionBrowser& session);
  // The same after a failure in the session: one that says its target has closed has Chrome asked whether it is gone.
  static Task<bool> has_lost_browser(const ManagedSessionBrowser& session, std::string_view failure_text);

 private:
  using Generation = std::shared_ptr<ManagedGeneration>;

  struct Entry {
    Generation generation;
    // Waits for the generation's Chrome to go away by itself.
    async::TaskHandle watch;
  };

  Task<Generation> find_healthy_generation(const GenerationKey& key);
  BrowserTask<Generation> launch_generation(const GenerationKey& key, const async::CancellationSignal& cancellation);
  BrowserTask<ManagedSessionBrowser> open_context(const Generation& generation, const ContextRequest& request);
  bool is_current(const Generation& generation) const;
  Task<> retire_if_unused(const Generation& generation);
  Task<> retire(Generation generation);
  Task<> watch_for_departure(Generation generation);
  Task<> retire_departed(Generation generation);

  BrowserServices services_;
  async::Mutex turn_;
  std::map<GenerationKey, Entry> generations_;
  // Declared last, so that they are aborted first.
  async::TaskSet departures_;
};

}  // namespace galvertine::managed_browser
