// All that the broker knows, and none of what it does: the capture being gathered, who owns which frame and timer, and
// the contexts' inboxes. Nothing here waits or talks to Chrome.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "trace_broker/ledger/context_inboxes.h"
#include "trace_broker/ledger/ownership_registry.h"
#include "trace_broker/ledger/timer_ownership.h"
#include "trace_broker/ledger/trace_capture.h"

namespace galvertine::trace_broker {

// What became of a trace, with the ownership facts to judge it against and the contexts that are to hear of it.
struct TraceTransition {
  TraceBatch batch;
  TraceOwnershipRegistry registry;
  std::set<std::string> context_keys;
};

class TraceLedger {
 public:
  TraceContextInboxes& inboxes() { return inboxes_; }
  // The live registry. Owners are added through the two functions below, which also keep the capture's copy.
  TraceOwnershipRegistry& registry() { return registry_; }

  void record_target_owner(const std::string& session, const std::string& target, const std::string& owner);
  void record_frame_owner(const std::string& session, const std::string& frame, const std::string& owner);

  // The active capture, or null.
  TraceCapture* capture() { return capture_ ? &*capture_ : nullptr; }
  // Starts a capture for the registered contexts. False when one is active, which is never replaced.
  [[nodiscard]] bool open_capture();
  // Adds the code to the active capture, if there is one.
  void add_failure(TraceFailure failure);
  void forget_timers() { timers_.clear(); }

  // Closes the active capture, adding `failure` to it. With no capture, the transition is a failure for all contexts.
  [[nodiscard]] TraceTransition plan_trace_transition(std::optional<TraceFailure> failure = std::nullopt);
  // Addresses `batch` to the contexts of the active capture, or to all when there is none. Closes nothing.
  [[nodiscard]] TraceTransition snapshot_trace_capture(TraceBatch batch) const;
  // Delivers the transition's codes to each of its contexts, with every event that is not another context's.
  void apply_trace_transition(TraceTransition transition);
  // Tells the contexts of a failure that closed no capture.
  void post_failure(TraceFailure failure);

 private:
  void copy_owner_to_capture(OwnershipAnswer live_answer, OwnedKind kind, const std::string& id,
                             const std::string& owner);

  std::optional<TraceCapture> capture_;
  TraceContextInboxes inboxes_;
  TraceOwnershipRegistry registry_;
  TimerOwnershipTable timers_;
};

}  // namespace galvertine::trace_broker
