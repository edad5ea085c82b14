// A page's accessibility tree, reduced to two digests. Pure; runs on any thread.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "json/view.h"
#include "page_settle/digest/accessibility_reading.h"
#include "page_settle/digest/digest_stream.h"
#include "page_settle/node_set.h"

namespace galvertine::page_settle {

struct AxProjection {
  Digest ax_tree_digest;        // structure and roles
  Digest ax_properties_digest;  // names, descriptions, values and properties

  bool operator==(const AxProjection&) const = default;
};

// Reads an answer of "Accessibility.getFullAXTree", or rejects it when a node lacks "nodeId" or "ignored". The nodes
// of live regions, and all below them, count with their structure only: their texts may change freely.
// The reading must be complete.
std::optional<AxProjection> project_ax_tree(const AxReading& answer, const NodeSet& live_region_nodes);
// The same of an answer that was built whole.
std::optional<AxProjection> project_ax_tree(json::View answer, const NodeSet& live_region_nodes);

// The same in steps, so that the two digests can be hashed at once, each on a thread of its own: the answer is checked
// and its live nodes marked, then each digest hashed.
struct AxNodeRef {
  const AxNodeRun* run;
  const AxNodeReading* node;

  std::string_view text(Piece piece) const { return run->bytes(piece); }
};
using AxNodes = std::span<const AxNodeRef>;

struct CheckedAxTree {
  std::shared_ptr<const AxReading> answer;
  std::vector<AxNodeRef> nodes;  // of all runs, in the answer's order
  std::vector<bool> live;        // of each node
};

std::optional<CheckedAxTree> check_ax_tree(std::shared_ptr<const AxReading> answer, const NodeSet& live_region_nodes);
Digest hash_ax_structure(const CheckedAxTree& tree);
Digest hash_ax_properties(const CheckedAxTree& tree);

}  // namespace galvertine::page_settle
