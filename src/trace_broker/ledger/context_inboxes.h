// One mailbox per browser context: trace data is merged into it and a capture window takes all of it at once. The
// number of inboxes and the size of each are bounded.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "trace_broker/trace_batch.h"

namespace galvertine::trace_broker {

inline constexpr std::size_t kMaxInboxes = 64;
inline constexpr std::size_t kMaxInboxEvents = 512;

// Appends `batch` to `inbox`. An inbox that would overflow keeps only InboxOverflow, and takes nothing more.
void merge_trace_batch(TraceBatch& inbox, TraceBatch batch);

class TraceContextInboxes {
 public:
  // Answers why the key was refused, or nothing when it now has an empty inbox.
  [[nodiscard]] std::optional<TraceFailure> add(const std::string& key);
  void remove(const std::string& key) { inboxes_.erase(key); }

  bool contains(const std::string& key) const { return inboxes_.contains(key); }
  bool empty() const { return inboxes_.empty(); }
  std::set<std::string> keys() const;

  // A batch for an unknown key is dropped.
  void deliver(const std::string& key, TraceBatch batch);
  void deliver_failure(const std::string& key, TraceFailure failure) { deliver(key, TraceBatch::failed(key, failure)); }
  // Takes all that the inbox holds. An unknown key answers ConcurrentCapture.
  TraceBatch drain(const std::string& key);

 private:
  std::map<std::string, TraceBatch> inboxes_;
};

}  // namespace galvertine::trace_broker
