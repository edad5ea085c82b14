// Finds the nodes of a document that may keep changing on a page at rest. The rules are strict on purpose: whatever a
// user could act on, or sits inside something they could act on, is never volatile.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "page_settle/digest/snapshot_document.h"
#include "page_settle/node_set.h"
#include "page_settle/probe_failure.h"

namespace galvertine::page_settle {

enum class Volatility : std::uint8_t {
  None,
  // A polite live region that holds nothing but text, such as a clock, or that text.
  LiveText,
  // An empty, hidden, unclickable "span" or "div" that is animated, such as a spinner.
  Decoration,
};

// What is known about a page's nodes from outside its snapshot.
struct KnownNodes {
  NodeSet listener_nodes;
  NodeSet registry_animated_nodes;
};

// One entry a node. Fails when the document has more decorations than can be followed.
Result<std::vector<Volatility>, ProbeFailure> find_volatile_nodes(const SnapshotDocument& document,
                                                                  const KnownNodes& known);

}  // namespace galvertine::page_settle
