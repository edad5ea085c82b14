/*
 * Follows timers from installation to their end so that later events can borrow the frame and
 * repeat mode they lack. Each batch first prunes timers whose frame has lost its owner, then
 * replays its timer events in order against the table. Matches are gathered along the way and
 * written back only if the whole batch agrees.
 */
#include "trace_broker/ledger/timer_ownership.h"

namespace galvertine::trace_broker {

void TimerOwnershipTable::attribute(TraceBatch& batch, const TraceOwnershipRegistry& registry) {
  if (!batch.complete || !batch.failures.empty()) {
    clear();
    return;
  }
  std::erase_if(timers_, [&](const auto& timer) { return !registry.resolve_trace_owner(timer.second.frame); });

  Matches matches;
  for (ProjectedTraceEvent& projected : batch.events) {
    auto* event = std::get_if<TimerEvent>(&projected);
    if (!event || !event->thread || !event->timer_id || !is_valid_id(*event->timer_id)) continue;

    Key key{*event->thread, *event->timer_id};
    const auto failure = event->kind == TimerEventKind::Install ? install(std::move(key), *event, registry)
                                                                : match(key, *event, matches);
    if (failure) {
      clear();
      batch.fail(*failure);
      return;
    }
  }
  // Filling in waits until here because a contradiction further on must leave the earlier events
  // untouched. The stored pointers stay valid, since nothing is added to the batch's events in
  // between.
  for (auto& [event, installation] : matches) {
    if (!event->frame) event->frame = std::move(installation.frame);
    if (!event->single_shot) event->single_shot = installation.single_shot;
  }
}

std::optional<TraceFailure> TimerOwnershipTable::install(Key key, const TimerEvent& event,
                                                         const TraceOwnershipRegistry& registry) {
  const auto known = timers_.find(key);
  if (known != timers_.end()) {
    // A repeated installation that names no frame also differs from the stored one and fails the
    // batch.
    if (event.frame != known->second.frame) return TraceFailure::MalformedEvent;
    known->second.single_shot = event.single_shot;
  } else if (event.frame && registry.resolve_trace_owner(*event.frame)) {
    if (timers_.size() >= kMaxOwnedTimers) return TraceFailure::ProjectionOverflow;
    timers_.emplace(std::move(key), Installation{*event.frame, event.single_shot});
  }
  return std::nullopt;
}

std::optional<TraceFailure> TimerOwnershipTable::match(const Key& key, TimerEvent& event, Matches& matches) {
  const auto known = timers_.find(key);
  if (known == timers_.end()) return std::nullopt;

  const Installation& installation = known->second;
  const bool frames_differ = event.frame && *event.frame != installation.frame;
  // Repeat modes clash only when both sides state one; a missing value contradicts nothing.
  const bool repeats_differ =
      event.single_shot && installation.single_shot && event.single_shot != installation.single_shot;
  if (frames_differ || repeats_differ) return TraceFailure::MalformedEvent;

  // The installation is copied, because the next step may erase the entry it refers to. A one-shot
  // timer ends with its first firing, so its id can then be installed anew for another frame.
  matches.emplace_back(&event, installation);
  if (event.kind == TimerEventKind::Remove || installation.single_shot == true) timers_.erase(known);
  return std::nullopt;
}

}  // namespace galvertine::trace_broker
