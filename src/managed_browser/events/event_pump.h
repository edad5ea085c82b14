// The one task of a generation that acts on its browser's events: it hooks new targets and starts their policies, hands
// replies to the commands that wait for them, and forgets targets that are gone.
//
// Events are handled one at a time and in order, however long one of them waits for the SDK. A bad event never stops
// the pump; it costs the target, or the generation.
#pragma once

#include "async/task.h"
#include "managed_browser/context/context_registry.h"
#include "managed_browser/events/event_queue.h"
#include "managed_browser/events/hook_resources.h"
#include "managed_browser/generation/close_signal.h"
#include "managed_browser/targets/child_commands.h"
#include "managed_browser/targets/target_retirement.h"
#include "trace_broker/trace_broker.h"

namespace galvertine::managed_browser {

// The parts of a generation that its pump works with. They outlive the pump and the policy tasks it starts.
struct PumpParts {
  protocol::RpcPeer& peer;
  const protocol::BridgeReference& browser_session;
  ManagedEventQueue& queue;
  HookResources& hooks;
  PendingChildResponses& commands;
  const TargetRetirement& retirement;
  const ManagedContextRegistry& registry;
  const GenerationCloseSignal& close_signal;
  trace_broker::TraceBroker& trace;
};

// Runs until the generation is closed, and then closes the queue without draining it.
Task<> run_managed_event_pump(PumpParts parts);

}  // namespace galvertine::managed_browser
