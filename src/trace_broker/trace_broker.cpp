// The broker's side towards the managed browser: contexts, owners and events.
#include "trace_broker/trace_broker.h"

#include <utility>

#include "trace_broker/chrome/tracer.h"

namespace galvertine::trace_broker {
namespace {

constexpr base::Duration kContextPreRollLimit = 10s;
constexpr base::Duration kWindDownLimit = 10s;

// Ends whatever trace runs outside a capture window. The caller holds the background permit.
Task<> stop_background_traces(Tracer& tracer, base::Instant deadline) {
  co_await tracer.end_trace_capture(time_left(deadline));
  // A fresh budget holds 13 s (5 s + 8 s), more than the 10 s that the callers allow, so an
  // allowance worked out from both is cut by the deadline.
  TraceBudget budget;
  co_await tracer.claim_pre_roll(deadline, budget);
}

}  // namespace

TraceBroker::TraceBroker(std::shared_ptr<protocol::RpcPeer> peer, protocol::BridgeReference tracing_session)
    : tracer_(std::make_shared<Tracer>(TracingSession(std::move(peer), std::move(tracing_session)))) {}

void TraceBroker::close_trace_broker() {
  tracer_->close();
  // Drops the hand-offs without calling complete() on them, unlike forget_trace_context.
  cleanup_handoffs_.clear();
}

bool TraceBroker::is_closed() const {
  return tracer_->is_closed();
}

std::optional<TraceFailure> TraceBroker::register_trace_context(const std::string& key) {
  return tracer_->ledger().inboxes().add(key);
}

bool TraceBroker::has_trace_context(const std::string& key) const {
  return tracer_->ledger().inboxes().contains(key);
}

Task<> TraceBroker::start_context_pre_roll(std::string key) {
  const base::Instant deadline = base::from_now(kContextPreRollLimit);
  // Neither permit is waited for. The gate is tried before the background permit, the same order
  // as in wind_down, and both are held until this coroutine ends.
  const auto gate = capture_gate_.try_acquire();
  const auto turn = tracer_->background_permit().try_acquire();
  if (!gate || !turn || tracer_->recovery_failed()) {
    // A taken gate gives ConcurrentCapture; a free gate with a taken permit gives LeaseTimedOut. A
    // recovery state, when there is one, is reported instead of either.
    const TraceFailure busy = gate ? TraceFailure::LeaseTimedOut : TraceFailure::ConcurrentCapture;
    tracer_->ledger().inboxes().deliver_failure(key, tracer_->recovery_state().value_or(busy));
    co_return;
  }
  co_await stop_background_traces(*tracer_, deadline);
  // Asked only after the old traces have been stopped, since the answer may change while this
  // coroutine is suspended.
  if (tracer_->wants_pre_roll()) co_await tracer_->install_pre_roll(deadline, OnFailure::Recover);
}

void TraceBroker::deliver_trace_context(const std::string& key, TraceBatch batch) {
  tracer_->ledger().inboxes().deliver(key, std::move(batch));
}

Task<bool> TraceBroker::retire_trace_context(std::string key) {
  // Retiring an unknown or already retired context succeeds without touching any trace.
  if (!has_trace_context(key)) co_return true;
  // The context has to go before the test for emptiness, or the last one would still count itself
  // and tracing would not be wound down.
  forget_trace_context(key);
  if (!tracer_->ledger().inboxes().empty()) co_return true;
  co_return co_await wind_down();
}

void TraceBroker::forget_trace_context(const std::string& key) {
  tracer_->ledger().inboxes().remove(key);
  // Taking the entry out of the map means that it is completed here at most once; a key without a
  // hand-off yields an empty node and is skipped.
  if (const auto handoff = cleanup_handoffs_.extract(key)) handoff.mapped().complete();
}

Task<bool> TraceBroker::wind_down() {
  // One deadline covers all the steps: if the gate takes 4 s to get, 6 s remain for the permit and
  // for ending the traces.
  const base::Instant deadline = base::from_now(kWindDownLimit);
  const auto gate = co_await capture_gate_.acquire_within(time_left(deadline));
  if (!gate) co_return false;
  const auto turn = co_await tracer_->background_permit().acquire_within(time_left(deadline));
  if (!turn) co_return false;

  co_await stop_background_traces(*tracer_, deadline);
  // Ending the traces returns no result of its own, so success is read from the absence of a
  // recovery state.
  co_return !tracer_->recovery_state();
}

void TraceBroker::ingest_tracing_event(std::string_view method, json::View args) {
  tracer_->ingest_tracing_event(method, args);
}

void TraceBroker::record_trace_owner(const std::string& session, const std::string& target,
                                     const std::string& context_key) {
  // Owners reported after closing are ignored, so they do not fill the registry again.
  if (!is_closed()) tracer_->ledger().record_target_owner(session, target, context_key);
}

void TraceBroker::update_trace_owner(const std::string& session, const std::string& frame,
                                     const std::string& context_key) {
  if (!is_closed()) tracer_->ledger().record_frame_owner(session, frame, context_key);
}

void TraceBroker::release_trace_owner(const std::string& session) {
  // This and the two releases below change only the live registry. An open capture has its own
  // copy, where the owner remains until the capture's events have been shared out.
  tracer_->ledger().registry().release_owner_session(session);
}

void TraceBroker::release_trace_owner_value(const std::string& frame) {
  tracer_->ledger().registry().release_owner_frame(frame);
}

void TraceBroker::release_context_trace_owners(const std::string& context_key) {
  tracer_->ledger().registry().release_context(context_key);
}

std::optional<std::string_view> TraceBroker::resolve_trace_owner(const std::string& frame) const {
  return tracer_->ledger().registry().resolve_trace_owner(frame);
}

}  // namespace galvertine::trace_broker
