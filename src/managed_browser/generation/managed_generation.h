// One launched Chrome and everything the runtime has wired into it. Sessions own a context in it, never the browser.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "async/spawn.h"
#include "base/string_map.h"
#include "managed_browser/browser_error.h"
#include "managed_browser/browser_services.h"
#include "managed_browser/context/context_registry.h"
#include "managed_browser/context/context_resources.h"
#include "managed_browser/events/event_queue.h"
#include "managed_browser/events/hook_resources.h"
#include "managed_browser/generation/close_signal.h"
#include "managed_browser/launch/chrome_launch.h"
#include "managed_browser/launch/launch_plan.h"
#include "managed_browser/session_browser.h"
#include "managed_browser/targets/child_commands.h"
#include "managed_browser/targets/target_retirement.h"
#include "trace_broker/trace_broker.h"

namespace galvertine::managed_browser {

class ManagedGeneration {
 public:
  // Launches Chrome, hooks into it and starts the event pump. After a failure that Chrome is closed again.
  static BrowserTask<std::shared_ptr<ManagedGeneration>> launch_managed_browser(BrowserServices& services,
                                                                                GenerationKey key, LaunchPlan plan);

  ManagedGeneration(BrowserServices& services, GenerationKey key, LaunchPlan plan, LaunchedChrome chrome,
                    protocol::BridgeReference browser_session);
  ManagedGeneration(const ManagedGeneration&) = delete;
  ManagedGeneration& operator=(const ManagedGeneration&) = delete;

  const GenerationKey& key() const { return key_; }
  const LaunchPlan& plan() const { return plan_; }
  const protocol::BridgeReference& browser() const { return chrome_.browser; }
  const protocol::BridgeReference& browser_session() const { return browser_session_; }
  const GenerationCloseSignal& close_signal() const { return *close_signal_; }
  const std::shared_ptr<trace_broker::TraceBroker>& trace() const { return trace_; }
  ManagedContextRegistry& registry() { return registry_; }

  // Whether Chrome has gone, or failed closed. A failure that says its target has closed has Chrome asked whether it
  // is still there; the answer is noted for everyone.
  Task<bool> has_lost_browser(std::string_view failure_text);

  // A session's context counts from here to its retirement, and the generation keeps its resources meanwhile.
  void admit_session(ManagedContextResources resources);
  bool has_sessions() const { return !sessions_.empty(); }

  // Both also serve once the generation has been retired.
  Task<> retire_session(const ManagedSessionBrowser& session);
  Task<> retire_context(ManagedContextResources resources);

  // Closes Chrome and takes everything apart, whether or not Chrome answers. Call it once.
  Task<> retire_managed_generation();

 private:
  BrowserTask<void> hook_into_browser();
  Task<> tear_down_after_failure();

  protocol::RpcPeer& peer_;
  GenerationKey key_;
  LaunchPlan plan_;
  LaunchedChrome chrome_;
  protocol::BridgeReference browser_session_;
  bool is_retired_ = false;

  // By the id of the SDK's context object.
  base::StringMap<ManagedContextResources> sessions_;
  std::vector<ContextRetirementFailure> retirement_failures_;
  ManagedContextRegistry registry_;

  std::shared_ptr<GenerationCloseSignal> close_signal_;
  std::shared_ptr<trace_broker::TraceBroker> trace_;
  std::shared_ptr<ManagedEventQueue> queue_;
  PendingChildResponses commands_;
  TargetRetirement target_retirement_;
  // These own tasks that use the members above, so they are destroyed first.
  HookResources hooks_;
  async::TaskHandle event_pump_;
  async::TaskHandle failure_teardown_;
};

}  // namespace galvertine::managed_browser
