// The SDK requests that are active, each with the signal that cancels it.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "async/cancellation.h"

namespace galvertine::runtime {

class RequestTracker {
 public:
  // Nothing when the id is active already.
  std::optional<async::CancellationSignal> track_request(std::int64_t id) {
    const auto [entry, is_new] = active_.try_emplace(id);
    return is_new ? std::optional(entry->second) : std::nullopt;
  }

  void untrack_request(std::int64_t id) { active_.erase(id); }

  // A cancelled request stays active until its task has ended. An unknown id is no error: the request may just have.
  void cancel_request(std::int64_t id) const {
    if (const auto entry = active_.find(id); entry != active_.end()) entry->second.signal_cancellation();
  }

  void cancel_all_requests() const {
    for (const auto& [id, signal] : active_) signal.signal_cancellation();
  }

 private:
  std::unordered_map<std::int64_t, async::CancellationSignal> active_;
};

}  // namespace galvertine::runtime
