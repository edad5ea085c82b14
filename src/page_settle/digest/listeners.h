// A page's event listeners, reduced to a digest and the nodes that carry them. Pure; runs on any thread.
#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/view.h"
#include "page_settle/digest/digest_stream.h"
#include "page_settle/node_set.h"

namespace galvertine::page_settle {

inline constexpr std::size_t kMaxListeners = 16'384;

struct EventListenerRecord {
  std::string target;  // the object whose listeners were asked for: "document" or "window"
  std::string type;
  BackendNodeId backend_node_id = 0;  // 0 for a listener on the window, which is no node
  bool use_capture = false;
  bool passive = false;
  bool once = false;

  auto operator<=>(const EventListenerRecord&) const = default;
};

struct ListenerDigest {
  Digest listener_digest;
  NodeSet listener_nodes;
};

// Reads an answer of "DOMDebugger.getEventListeners". One malformed listener, or too many, rejects it whole.
std::optional<std::vector<EventListenerRecord>> parse_event_listeners(json::View answer, std::string_view target);

// The order of the records does not matter; duplicates do.
ListenerDigest digest_listeners(std::vector<EventListenerRecord> records);

}  // namespace galvertine::page_settle
