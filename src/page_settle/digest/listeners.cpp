/*
 * Turns an answer's listeners into records, and records into one digest and a set of nodes.
 * parse_event_listeners gives up at the first listener that parse_listener cannot read in full.
 * digest_listeners takes its records by value, so that it can sort them without disturbing the
 * caller's.
 */
#include "page_settle/digest/listeners.h"

#include <algorithm>

namespace galvertine::page_settle {
namespace {

constexpr std::size_t kMaxTypeBytes = 256;

std::optional<EventListenerRecord> parse_listener(json::View listener, std::string_view target) {
  const auto type = listener["type"].non_empty_string();
  const json::View node = listener["backendNodeId"];
  // An absent id becomes 0, while one that is there but is no integer stays empty and refuses the
  // listener.
  const auto node_id = node.exists() ? node.int64() : 0;
  const auto use_capture = listener["useCapture"].boolean();
  const auto passive = listener["passive"].boolean();
  const auto once = listener["once"].boolean();
  if (!type || type->size() > kMaxTypeBytes || !node_id || !use_capture || !passive || !once) return std::nullopt;
  return EventListenerRecord{std::string(target), std::string(*type), *node_id, *use_capture, *passive, *once};
}

}  // namespace

std::optional<std::vector<EventListenerRecord>> parse_event_listeners(json::View answer, std::string_view target) {
  const json::Array* listeners = answer["listeners"].array();
  if (!listeners || listeners->size() > kMaxListeners) return std::nullopt;
  std::vector<EventListenerRecord> records;
  records.reserve(listeners->size());
  for (const json::View listener : *listeners) {
    auto record = parse_listener(listener, target);
    if (!record) return std::nullopt;
    records.push_back(*std::move(record));
  }
  return records;
}

ListenerDigest digest_listeners(std::vector<EventListenerRecord> records) {
  // Sorting by all fields makes the same records hash to the same digest in whatever order they
  // came.
  std::ranges::sort(records);
  NodeSet nodes;
  DigestStream stream("listeners");
  stream.u64(records.size());
  for (const EventListenerRecord& record : records) {
    // An id of 0 or less is hashed below but stays out of the set.
    if (record.backend_node_id > 0) nodes.insert(record.backend_node_id);
    stream.text(record.target).text(record.type).u64(record.backend_node_id);
    stream.byte(record.use_capture).byte(record.passive).byte(record.once);
  }
  return {stream.finish(), std::move(nodes)};
}

}  // namespace galvertine::page_settle
