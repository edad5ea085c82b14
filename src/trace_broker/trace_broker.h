// The owner of Chrome tracing for one managed browser. Chrome runs one trace at a time for all its contexts, so the
// broker decides who has it, and shares out what it shows among the contexts that caused it.
//
// While no capture window owns the trace, a pre-roll runs for up to 10 s, so that what a page does just before an
// action is already on record. A window takes over with `acquire_capture_trace`, collects its data with
// `ingest_captured_trace` and `TraceCycle`, and gives the trace back with `finalize_capture`.
//
// Nothing here fails its caller: trouble becomes a `TraceFailure` in the batch. A failed trace is ended in the
// background; if that fails too, the broker refuses every later capture.
//
// Create it with std::make_shared, and keep it and any budget alive while awaiting one of its tasks.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "async/semaphore.h"
#include "async/task.h"
#include "base/time.h"
#include "json/view.h"
#include "trace_broker/action_hold.h"
#include "trace_broker/capture_window.h"
#include "trace_broker/trace_batch.h"
#include "trace_broker/trace_budget.h"

namespace galvertine::protocol {
struct BridgeReference;
class RpcPeer;
}  // namespace galvertine::protocol

namespace galvertine::trace_broker {

class Tracer;
enum class OnFailure;

class TraceBroker : public std::enable_shared_from_this<TraceBroker> {
 public:
  // `tracing_session` is the browser-level CDP session. The broker does not release it.
  TraceBroker(std::shared_ptr<protocol::RpcPeer> peer, protocol::BridgeReference tracing_session);

  // Drops all traces and data without a word to Chrome, for a browser that is going away. No new work starts after it.
  void close_trace_broker();
  bool is_closed() const;

  // Contexts. The key of a context is its browserContextId.

  // Answers why the key was refused, or nothing when it now has an inbox.
  [[nodiscard]] std::optional<TraceFailure> register_trace_context(const std::string& key);
  bool has_trace_context(const std::string& key) const;
  // Replaces the running pre-roll, if any, by one that also covers the new context, within 10 s. When it cannot, the
  // context's inbox is told why.
  Task<> start_context_pre_roll(std::string key);
  // Merges the batch into the context's inbox. A batch for an unknown key is dropped.
  void deliver_trace_context(const std::string& key, TraceBatch batch);
  // Forgets the context and, if it was the last one, winds tracing down within 10 s. False when that failed.
  Task<bool> retire_trace_context(std::string key);

  // What the browser reports. None of it has any effect once the broker is closed.

  // `args` are the arguments of the "bridge/event" notification for a Tracing event.
  void ingest_tracing_event(std::string_view method, json::View args);
  void record_trace_owner(const std::string& session, const std::string& target, const std::string& context_key);
  void update_trace_owner(const std::string& session, const std::string& frame, const std::string& context_key);
  void release_trace_owner(const std::string& session);
  void release_trace_owner_value(const std::string& frame);
  void release_context_trace_owners(const std::string& context_key);
  // The context that owns a frame now, unless that is unknown or in doubt. The view lasts until the owners change.
  std::optional<std::string_view> resolve_trace_owner(const std::string& frame) const;

  // Capture windows.

  // Takes the lease, stops the pre-roll and starts the window's trace, within `limit` and before the deadline.
  Task<TraceAcquisition> acquire_capture_trace(std::string key, base::Duration limit, base::Deadline deadline,
                                               TraceBudget& budget, WhenBusy when_busy);
  // For the holder of the lease: starts a trace for the window unless one is running. False when none runs afterwards.
  Task<bool> trigger_capture_trace(std::string key, base::Instant deadline, TraceBudget& budget);
  // For the holder of the lease: ends the window's trace and answers all that the context's inbox holds. Nothing when
  // the window has no trace running. `limit` bounds the wait for the broker's background work.
  Task<std::optional<TraceBatch>> ingest_captured_trace(std::string key, base::Duration limit, base::Deadline deadline,
                                                        TraceBudget& budget);
  // Hands the window to a background task that ends its trace, starts a new pre-roll and then frees the lease. Safe in
  // a destructor.
  CaptureCleanupHandoff finalize_capture(TraceLease lease);
  // The hand-off of the context's latest window.
  std::optional<CaptureCleanupHandoff> find_capture_cleanup(const std::string& key) const;

  // Actions.

  // For an action about to make its first page calls: waits until the broker has ended what it was ending in the
  // background (the traces of finished windows, an expired pre-roll, a failed trace), no longer than such an end may
  // take and not past the deadline. Until the hold is dropped, the pre-roll's expiry begins no end.
  Task<ActionHold> hold_for_action(base::Deadline deadline);

 private:
  friend class TraceCycle;

  void forget_trace_context(const std::string& key);
  Task<bool> wind_down();

  Task<TraceAcquisition> bind_window_trace(TraceLease lease, base::Instant give_up_at, base::Deadline deadline,
                                           TraceBudget& budget);
  Task<std::optional<TraceBatch>> end_window_trace(std::string key, base::Duration limit, base::Deadline deadline,
                                                   TraceBudget& budget, OnFailure on_failure);
  static Task<> run_trace_finalization(std::shared_ptr<TraceBroker> self, TraceLease lease,
                                       CaptureCleanupHandoff handoff);
  Task<bool> return_to_pre_roll(base::Instant deadline);
  Task<bool> await_background_work(base::Instant give_up_at);

  std::shared_ptr<Tracer> tracer_;
  // Held from a window's acquisition to the end of its finalization. Taken before the tracer's background permit.
  async::Mutex capture_gate_;
  std::map<std::string, CaptureCleanupHandoff> cleanup_handoffs_;
};

}  // namespace galvertine::trace_broker
