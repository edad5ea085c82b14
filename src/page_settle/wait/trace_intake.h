// What a finished trace tells page settlement: its failures, its long tasks, and the timers that have yet to fire.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/time.h"
#include "page_settle/settlement_coordinator.h"
#include "trace_broker/trace_batch.h"
#include "trace_broker/trace_broker.h"

namespace galvertine::page_settle {

// One browser context's share of its browser's tracing.
struct TraceContext {
  std::shared_ptr<trace_broker::TraceBroker> broker;
  std::string key;
};

struct AttributedTimer {
  std::string timer_id;
  trace_broker::TraceThread thread;
  std::optional<std::string> frame;

  auto operator<=>(const AttributedTimer&) const = default;
};

// A timer whose thread is unknown. Its firing cannot be recognised, so it stays pending.
struct UnattributedTimer {
  std::string timer_id;
  std::uint64_t installed_us = 0;
  std::uint64_t timeout_ms = 0;

  auto operator<=>(const UnattributedTimer&) const = default;
};

// Single-shot timers, and when each is due.
using PendingTimers = std::map<std::variant<AttributedTimer, UnattributedTimer>, base::Instant>;

// Records the batch on the coordinator and brings the timers up to date. Answers whether the page showed work after
// which it may do more.
bool finish_trace_capture(SettlementCoordinator& coordinator, const TraceContext& context,
                          const trace_broker::TraceBatch& batch, PendingTimers& timers,
                          base::Instant now = base::now());

}  // namespace galvertine::page_settle
