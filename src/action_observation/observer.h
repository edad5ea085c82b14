// Watches what each batch of an operation's actions does to the page, so that the next decision can be told.
//
//   co_await observer.begin_action_batch(decision_id, batch);
//   for each browser action:
//     co_await observer.resolve_action_target(ref);
//     ... execute it ...
//     co_await observer.observe_after_dispatch(ref, outcome);
//   co_await observer.finalize_action_batch();
//   auto sealed = observer.seal_action_observation();
//
// Nothing here fails, and every wait is bounded. What cannot be read is absent from the report, and a batch that cannot
// be watched at all goes unobserved: the calls about it then do nothing, as do those about an action it does not hold.
// Any call may be cancelled, but only one may be under way. Of a password or a hidden input only the length is
// reported.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "action_effects/sealed_observation.h"
#include "actions/execution_action.h"
#include "async/task.h"
#include "event_router/bridge_event_router.h"
#include "page_settle/settlement_coordinator.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::action_observation {

using action_effects::SealedObservation;

struct ObservedBatch;
struct FinalisedBatch;

// The peer and the router must outlive the observer.
struct ObservedPage {
  protocol::RpcPeer& peer;
  event_router::BridgeEventRouter& router;
  protocol::BridgeReference page;
  // Null for a page that nobody tracks, on which no action counts as settled.
  std::shared_ptr<const page_settle::SettlementCoordinator> coordinator;
};

struct DispatchReport {
  // Absent when the action succeeded.
  std::optional<std::string> failure;
  // The router's event sequence just before a click was sent.
  std::optional<std::uint64_t> arrival_sequence;
};

class ActionObservationV2 {
 public:
  ActionObservationV2(ObservedPage page, std::string trace_id);
  ~ActionObservationV2();

  // Takes the baseline and starts listening. Forgets every earlier batch, finished or not.
  Task<> begin_action_batch(std::string_view decision_id, std::span<const actions::BatchAction> batch);

  // Just before the action is executed.
  Task<> resolve_action_target(std::uint64_t ref);
  // Just after: waits up to 1.5 s for the page to go quiet, and reads the target again.
  Task<> observe_after_dispatch(std::uint64_t ref, DispatchReport report);
  // In place of those two.
  void note_action_skip(std::uint64_t ref, std::string_view reason);

  // Stops watching, and reports nothing. Destroying the observer does the same.
  void abort_action_batch();

  // Reads the page a last time, stops watching and works out what each action did. Appends to the dump file, if
  // GALVERTINE_SHADOW_OBS_DUMP names one.
  Task<> finalize_action_batch();

  // The finalised batch under fresh identities. Nothing when there is none, or when it has nothing to report.
  std::optional<SealedObservation> seal_action_observation() const;

  // The finalised batch stays until the service has acknowledged it.
  std::optional<std::string_view> sealed_decision_id() const;
  void clear_sealed_batch() { finalised_.reset(); }

 private:
  ObservedPage page_;
  std::string trace_id_;
  std::unique_ptr<ObservedBatch> batch_;
  std::shared_ptr<const FinalisedBatch> finalised_;
};

}  // namespace galvertine::action_observation
