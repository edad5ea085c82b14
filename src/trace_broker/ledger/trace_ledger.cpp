/*
 * Keeps a live owner registry and, while a capture is open, a second one inside it, and turns the
 * closed capture into one batch for each context. New owners are written to both registries.
 * Planning takes the capture out whole, and applying then works from the registry and context keys
 * in the transition, not from the live ones. A transition therefore stays valid if owners or
 * contexts change between the two steps.
 */
#include "trace_broker/ledger/trace_ledger.h"

#include <utility>

namespace galvertine::trace_broker {
namespace {

// An event whose owner is unknown goes to every context: better to wait for another page than to miss one's own.
bool concerns(const ProjectedTraceEvent& event, const std::string& key, const TraceOwnershipRegistry& registry) {
  const auto& frame = event_frame(event);
  return !frame || registry.resolve_trace_owner(*frame).value_or(key) == key;
}

TraceBatch share_of(const TraceTransition& transition, const std::string& key) {
  TraceBatch share{.context_key = key, .failures = transition.batch.failures, .complete = transition.batch.complete};
  for (const ProjectedTraceEvent& event : transition.batch.events) {
    if (!concerns(event, key, transition.registry)) continue;
    // Exactly kMaxInboxEvents events still fit; the next one that concerns the context discards
    // those gathered. The context then gets only this code, without the transition's other codes.
    if (share.events.size() == kMaxInboxEvents) return TraceBatch::failed(key, TraceFailure::InboxOverflow);
    share.events.push_back(event);
  }
  return share;
}

}  // namespace

void TraceLedger::record_target_owner(const std::string& session, const std::string& target, const std::string& owner) {
  // The live registry is written while the arguments are evaluated, so the owner is recorded there
  // even when no capture is open.
  copy_owner_to_capture(registry_.record_target(session, target, owner), OwnedKind::Target, target, owner);
}

void TraceLedger::record_frame_owner(const std::string& session, const std::string& frame, const std::string& owner) {
  copy_owner_to_capture(registry_.record_frame(session, frame, owner), OwnedKind::Frame, frame, owner);
}

void TraceLedger::copy_owner_to_capture(OwnershipAnswer live_answer, OwnedKind kind, const std::string& id,
                                        const std::string& owner) {
  if (!capture_) return;
  // A refusal by either registry puts a code in the capture, which will then close as incomplete.
  for (const OwnershipAnswer answer : {live_answer, capture_->registry.insert_trace_owner(kind, id, owner)}) {
    switch (answer) {
      case OwnershipAnswer::Recorded: break;
      case OwnershipAnswer::Conflict:
      case OwnershipAnswer::InvalidId: add_failure(TraceFailure::MalformedEvent); break;
      case OwnershipAnswer::Saturated: add_failure(TraceFailure::ProjectionOverflow); break;
    }
  }
}

bool TraceLedger::open_capture() {
  if (capture_) return false;
  // The capture starts with the codes that the live registry already holds, so it can be
  // incomplete before its first event.
  capture_ = TraceCapture{.failures = registry_.failures(), .registry = registry_, .context_keys = inboxes_.keys()};
  return true;
}

void TraceLedger::add_failure(TraceFailure failure) {
  if (capture_) capture_->failures.insert(failure);
}

TraceTransition TraceLedger::plan_trace_transition(std::optional<TraceFailure> failure) {
  if (!capture_) {
    return snapshot_trace_capture(
        TraceBatch::failed(std::nullopt, failure.value_or(TraceFailure::CompletionChannelClosed)));
  }
  if (failure) add_failure(*failure);

  // Emptying capture_ lets open_capture succeed again, and makes later add_failure calls do
  // nothing until it does.
  TraceCapture capture = *std::exchange(capture_, std::nullopt);
  TraceTransition transition{
      .batch = {.failures = capture.failures, .complete = capture.failures.empty()},
      .registry = std::move(capture.registry),
      .context_keys = std::move(capture.context_keys),
  };
  transition.batch.events = project_events(std::move(capture.records));
  return transition;
}

TraceTransition TraceLedger::snapshot_trace_capture(TraceBatch batch) const {
  // The registry and keys are copied, so the capture stays open and keeps its own.
  if (capture_) return {std::move(batch), capture_->registry, capture_->context_keys};
  return {std::move(batch), registry_, inboxes_.keys()};
}

void TraceLedger::apply_trace_transition(TraceTransition transition) {
  // This comes before the sharing because share_of copies the codes and the complete flag. A code
  // in the registry makes even a batch planned as complete incomplete.
  for (const TraceFailure failure : transition.registry.failures()) transition.batch.fail(failure);
  // The shares copy their events from this batch, so any change made to it here has to come first.
  timers_.attribute(transition.batch, transition.registry);
  for (const std::string& key : transition.context_keys) inboxes_.deliver(key, share_of(transition, key));
}

void TraceLedger::post_failure(TraceFailure failure) {
  apply_trace_transition(snapshot_trace_capture(TraceBatch::failed(std::nullopt, failure)));
}

}  // namespace galvertine::trace_broker
