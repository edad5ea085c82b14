// Remembers, from one capture to the next, which frame installed each live timer, so that a firing or removal that
// names no frame still reaches the right context. Only an unbroken run of clean captures can be trusted for that:
// any failure empties the table.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trace_broker/ledger/ownership_registry.h"
#include "trace_broker/trace_batch.h"

namespace galvertine::trace_broker {

inline constexpr std::size_t kMaxOwnedTimers = 16'384;

class TimerOwnershipTable {
 public:
  // Follows the batch's timer events and fills in what their installations tell. When the events contradict the table
  // or overfill it, the batch is failed and its events stay as they were.
  void attribute(TraceBatch& batch, const TraceOwnershipRegistry& registry);

  void clear() { timers_.clear(); }

 private:
  using Key = std::pair<TraceThread, std::string>;

  struct Installation {
    std::string frame;
    std::optional<bool> single_shot;
  };

  using Matches = std::vector<std::pair<TimerEvent*, Installation>>;

  std::optional<TraceFailure> install(Key key, const TimerEvent& event, const TraceOwnershipRegistry& registry);
  std::optional<TraceFailure> match(const Key& key, TimerEvent& event, Matches& matches);

  std::map<Key, Installation> timers_;
};

}  // namespace galvertine::trace_broker
