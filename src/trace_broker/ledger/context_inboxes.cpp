/*
 * Collects trace batches by context key until a capture drains them. Each delivery is merged into
 * the inbox of its key, which carries completeness and failures along with the events. A key must
 * be added before its deliveries count.
 */
#include "trace_broker/ledger/context_inboxes.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace galvertine::trace_broker {

void merge_trace_batch(TraceBatch& inbox, TraceBatch batch) {
  if (inbox.failures.contains(TraceFailure::InboxOverflow)) return;
  if (!inbox.context_key) inbox.context_key = batch.context_key;

  // A batch is taken whole or not at all: 500 held events and 12 new ones fit, while 13 new ones
  // make 513 and cost the inbox all it held.
  if (batch.failures.contains(TraceFailure::InboxOverflow) ||
      inbox.events.size() + batch.events.size() > kMaxInboxEvents) {
    inbox = TraceBatch::failed(std::move(inbox.context_key), TraceFailure::InboxOverflow);
    return;
  }
  if (batch.context_key && batch.context_key != inbox.context_key) {
    inbox.context_key.reset();
    inbox.fail(TraceFailure::MalformedEvent);
  }
  // One incomplete batch marks the inbox until it is drained, whatever follows.
  inbox.complete = inbox.complete && batch.complete;
  inbox.failures.merge(batch.failures);
  std::ranges::move(batch.events, std::back_inserter(inbox.events));
}

std::optional<TraceFailure> TraceContextInboxes::add(const std::string& key) {
  if (!is_valid_id(key)) return TraceFailure::MalformedEvent;
  if (contains(key)) return TraceFailure::ConcurrentCapture;
  if (inboxes_.size() >= kMaxInboxes) return TraceFailure::InboxOverflow;
  inboxes_.emplace(key, TraceBatch{.context_key = key});
  return std::nullopt;
}

std::set<std::string> TraceContextInboxes::keys() const {
  std::set<std::string> keys;
  for (const auto& [key, inbox] : inboxes_) keys.insert(key);
  return keys;
}

void TraceContextInboxes::deliver(const std::string& key, TraceBatch batch) {
  if (const auto inbox = inboxes_.find(key); inbox != inboxes_.end())
    merge_trace_batch(inbox->second, std::move(batch));
}

TraceBatch TraceContextInboxes::drain(const std::string& key) {
  const auto inbox = inboxes_.find(key);
  if (inbox == inboxes_.end()) return TraceBatch::failed(std::nullopt, TraceFailure::ConcurrentCapture);
  // Leaves a fresh inbox under the same key, so deliveries are accepted again even after an
  // overflow.
  return std::exchange(inbox->second, TraceBatch{.context_key = key});
}

}  // namespace galvertine::trace_broker
