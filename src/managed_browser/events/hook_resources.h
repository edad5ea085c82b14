// The book of everything a generation has hooked into its browser, so that it can be undone: for one target when that
// detaches, and for all when the generation ends. Undoing never fails, and no step of it waits over a second.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/spawn.h"
#include "base/string_map.h"
#include "managed_browser/browser_error.h"
#include "managed_browser/browser_services.h"
#include "managed_browser/events/event_queue.h"
#include "managed_browser/events/session_route.h"
#include "managed_browser/generation/close_signal.h"

namespace galvertine::managed_browser {

class HookResources {
 public:
  // Takes over `browser_session`, the browser-level CDP session. `browser` stays the caller's.
  HookResources(BrowserServices& services, protocol::BridgeReference browser, protocol::BridgeReference browser_session,
                std::shared_ptr<ManagedEventQueue> queue, std::shared_ptr<GenerationCloseSignal> close_signal);

  // Subscribes the route's session to each event in turn, and stops at the first failure. Those made before it stay.
  BrowserTask<void> subscribe_managed_cdp_events(ManagedSessionRoute route, std::vector<std::string_view> methods);
  // Null once the subscription has been undone.
  std::shared_ptr<const ManagedSessionRoute> find_route(std::string_view subscription_id) const;

  // Has Chrome pause and report every new top-level target.
  BrowserTask<void> enable_browser_auto_attach();
  // Notes that the target policy turns auto-attach on for this page's own frames and workers.
  void note_nested_auto_attach(protocol::BridgeReference flat_session);

  // Takes over the target's session. False when it replaces another under the same id.
  bool add_flattened_session(const std::string& session_id, TargetSession target);
  // Forgets the target; its subscriptions and its session are still to be released.
  std::optional<TargetSession> take_flattened_session(std::string_view session_id);
  Task<> release_flattened_session(protocol::BridgeReference flat_session);

  void spawn_policy_task(Task<> task) { policy_tasks_.spawn(std::move(task)); }

  // Call it once, after the event pump has stopped.
  Task<> release_hook_resources();

 private:
  struct AutoAttachSession {
    protocol::BridgeReference session;
    bool flatten;
  };

  BrowserTask<void> subscribe(const std::shared_ptr<const ManagedSessionRoute>& route, std::string_view method);
  const protocol::BridgeReference& session_of(const ManagedSessionRoute& route) const;
  // All subscriptions when `session` is empty.
  Task<> unsubscribe_all(std::optional<protocol::BridgeReference> session);

  BrowserServices& services_;
  protocol::BridgeReference browser_;
  protocol::BridgeReference browser_session_;
  std::shared_ptr<ManagedEventQueue> queue_;
  std::shared_ptr<GenerationCloseSignal> close_signal_;

  base::StringMap<std::shared_ptr<const ManagedSessionRoute>> routes_;  // by subscription id
  base::StringMap<TargetSession> flattened_sessions_;                   // by CDP session id
  std::vector<AutoAttachSession> auto_attach_sessions_;
  async::TaskSet policy_tasks_;
};

}  // namespace galvertine::managed_browser
