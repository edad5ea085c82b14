/*
 * Turns a finished trace batch into coordinator records and an updated map of pending timers.
 * Failures are recorded first; then each event is given an owner, events of another context are
 * dropped, and the rest are read in batch order. An install enters its due time in the caller's
 * map and a later timer event takes it out, so a caller that wants a fire matched to an install
 * from an earlier batch must pass the same map again.
 */
#include "page_settle/wait/trace_intake.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/numbers.h"
#include "base/overloaded.h"
#include "page_settle/activity/codes.h"

namespace galvertine::page_settle {
namespace {

using trace_broker::TaskSlice;
using trace_broker::TimerEvent;
using trace_broker::TimerEventKind;
using trace_broker::TraceBatch;
using trace_broker::TraceFailure;

constexpr std::string_view kOwnerMissing = "trace.owner-attribution-missing";

enum class Owner { ThisContext, AnotherContext, Unknown };

// An event without a frame is Unknown even if the batch carries this context's key. The broker is
// asked only when the keys differ.
Owner find_owner(const TraceContext& context, const TraceBatch& batch, const std::optional<std::string>& frame) {
  if (!frame) return Owner::Unknown;
  if (batch.context_key == context.key) return Owner::ThisContext;
  const auto owner = context.broker->resolve_trace_owner(*frame);
  if (!owner) return Owner::Unknown;
  return *owner == context.key ? Owner::ThisContext : Owner::AnotherContext;
}

void record_failures(SettlementCoordinator& coordinator, const TraceBatch& batch, base::Instant now) {
  for (const TraceFailure failure : batch.failures) {
    const std::string code = fmt::format("trace.failure.{}", to_string(failure));
    // Another capture's turn spoils this window only.
    if (failure == TraceFailure::ConcurrentCapture) {
      coordinator.record_page_change(code, now);
    } else {
      coordinator.record_settle_signal(code, now);
    }
  }
  // An overflow is recorded twice, under its general failure code above and under this fixed one.
  if (batch.failures.contains(TraceFailure::InboxOverflow)) {
    coordinator.record_settle_signal("trace.inbox-overflow", now);
  }
}

// The frame is part of the key but may be absent, so a firing matches its install only if id,
// thread and frame are all equal.
std::optional<AttributedTimer> attributed_timer(const TimerEvent& event) {
  if (!event.timer_id || !event.thread) return std::nullopt;
  return AttributedTimer{*event.timer_id, *event.thread, event.frame};
}

// Each `take` answers whether the event shows unfinished work.
class EventReader {
 public:
  EventReader(SettlementCoordinator& coordinator, PendingTimers& timers, std::uint64_t latest_us, base::Instant now)
      : coordinator_(coordinator), timers_(timers), latest_us_(latest_us), now_(now) {}

  // A slice counts as unfinished work whatever its length, since the task may have led to more.
  bool take(const TaskSlice& slice, Owner owner) {
    if (owner == Owner::Unknown) coordinator_.record_page_change(kOwnerMissing, now_);
    feed({{"dur", slice.dur_us}, {"name", "RunTask"}});
    return true;
  }

  bool take(const TimerEvent& event, Owner owner) {
    const bool is_install = event.kind == TimerEventKind::Install;
    if (owner == Owner::Unknown && is_install) {
      coordinator_.record_settle_signal("trace.timer-install-owner-attribution-missing", now_);
    } else if (owner == Owner::Unknown) {
      coordinator_.record_page_change(kOwnerMissing, now_);
    }
    feed({{"name", to_string(event.kind)}});
    const bool unfinished = is_install ? install(event) : retire(event);
    // With an unknown owner the event counts as unfinished even where the timer itself was
    // handled.
    return unfinished || owner == Owner::Unknown;
  }

 private:
  // An install that does not say whether it is single-shot is treated as if it were. With the last
  // event at 5,000,000 us, an install at 4,200,000 us is 800 ms old: a timeout of 1000 ms is due
  // in 200 ms, and one of 500 ms saturates to zero and is due now.
  bool install(const TimerEvent& event) {
    // A timer that repeats is never done, so there is no point in waiting for it.
    if (event.single_shot == false) return false;
    if (!event.timer_id || !event.timeout_ms) {
      coordinator_.record_settle_signal("trace.timer-install-incomplete", now_);
      return true;
    }
    // The trace has a clock of its own; its last event stands for now.
    const std::uint64_t elapsed_ms = base::saturating_sub(latest_us_, event.ts_us) / 1000;
    // A timer whose due instant lies beyond the clock's range is due now, rather than never.
    const auto due = base::later_or_now(now_, base::from_millis(base::saturating_sub(*event.timeout_ms, elapsed_ms)));
    if (const auto timer = attributed_timer(event)) {
      timers_[*timer] = due;
    } else {
      coordinator_.record_settle_signal("trace.timer-attribution-missing", now_);
      // Install time and timeout are in the key so that an id used again gets its own entry.
      timers_[UnattributedTimer{*event.timer_id, event.ts_us, *event.timeout_ms}] = due;
    }
    // The entry in the map is enough to make the wait go on, so the install need not count as
    // unfinished too.
    return false;
  }

  // Removes the timer for whatever kind of event is not an install, but only the firing of a timer
  // that was in the map counts as unfinished, since its callback may have started more.
  bool retire(const TimerEvent& event) {
    const auto timer = attributed_timer(event);
    const bool was_pending = timer && timers_.erase(*timer) != 0;
    return was_pending && event.kind == TimerEventKind::Fire;
  }

  void feed(json::Object event) {
    json::Array events;
    events.emplace_back(std::move(event));
    coordinator_.ingest_settlement_event(kHostBoundarySession, "Tracing.traceEvents",
                                         json::Object{{"events", std::move(events)}}, now_);
  }

  SettlementCoordinator& coordinator_;
  PendingTimers& timers_;
  std::uint64_t latest_us_;
  base::Instant now_;
};

}  // namespace

bool finish_trace_capture(SettlementCoordinator& coordinator, const TraceContext& context, const TraceBatch& batch,
                          PendingTimers& timers, base::Instant now) {
  record_failures(coordinator, batch, now);
  std::uint64_t latest_us = 0;
  // This pass must come first, because installs are aged against the latest time in the whole
  // batch, other contexts' events included.
  for (const auto& event : batch.events) latest_us = std::max(latest_us, trace_broker::event_time_us(event));

  EventReader reader(coordinator, timers, latest_us, now);
  bool unfinished = false;
  for (const auto& event : batch.events) {
    const Owner owner = find_owner(context, batch, trace_broker::event_frame(event));
    if (owner == Owner::AnotherContext) continue;
    // The `|=` does not short-circuit, so later events still reach the reader once one has shown
    // unfinished work.
    unfinished |= base::match(event, [&](const auto& kind) { return reader.take(kind, owner); });
  }
  return unfinished;
}

}  // namespace galvertine::page_settle
