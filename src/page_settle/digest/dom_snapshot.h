// A page's DOM snapshot, reduced to one digest for each kind of page state. Pure; runs on any thread, in linear time.
//
// The text of live regions is in none of the digests. The motion of decorations is in the animation digest alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/result.h"
#include "json/view.h"
#include "page_settle/digest/digest_stream.h"
#include "page_settle/digest/snapshot_reading.h"
#include "page_settle/digest/volatile_nodes.h"
#include "page_settle/node_set.h"
#include "page_settle/probe_failure.h"

namespace galvertine::page_settle {

// The digests on which the accessibility tree can depend.
struct ContentDigests {
  Digest dom_digest;       // the tree, node names and ids, attribute names
  Digest css_digest;       // computed styles, stacking contexts
  Digest layout_digest;    // boxes, paint order, text boxes
  Digest property_digest;  // text, form state, the values of state-bearing attributes

  bool operator==(const ContentDigests&) const = default;
};

struct DomSnapshotProjection {
  ContentDigests content;
  Digest viewport_digest;  // scroll offsets
  Digest animation_digest;
  NodeSet live_region_nodes;
  NodeSet animated_nodes;  // the decorations
};

// Reads an answer of "DOMSnapshot.captureSnapshot" that was asked for kComputedStyles. Of several faults, the first
// met is reported. The reading must be complete.
Result<DomSnapshotProjection, ProbeFailure> project_dom_snapshot(const SnapshotReading& answer,
                                                                 const KnownNodes& known);

// The same in steps, so that the digests can be hashed apart, each on a thread of its own: the answer is checked, each
// of its streams hashed, and the projection put together.
enum class SnapshotStream : std::uint8_t { Dom, Css, Layout, Property, Viewport, Animation };
inline constexpr std::array kSnapshotStreams = {SnapshotStream::Dom,      SnapshotStream::Css,
                                                SnapshotStream::Layout,   SnapshotStream::Property,
                                                SnapshotStream::Viewport, SnapshotStream::Animation};
// In the order of kSnapshotStreams.
using SnapshotStreamDigests = std::array<Digest, kSnapshotStreams.size()>;

// An answer's documents, checked, and what the digests need of them. It keeps the reading, which it points into.
struct CheckedSnapshot {
  std::shared_ptr<const SnapshotReading> answer;
  std::vector<SnapshotDocument> documents;
  std::vector<std::vector<Volatility>> volatility;  // of each document
  NodeSet live_region_nodes;
  NodeSet animated_nodes;
};

Result<CheckedSnapshot, ProbeFailure> check_dom_snapshot(std::shared_ptr<const SnapshotReading> answer,
                                                         const KnownNodes& known);
// The same in parts, so that the documents' nodes and their layouts can be read at once, each on a thread of its own.
// Each list holds the half of every document up to the first that has a fault.
using DocumentNodeParts = std::vector<Result<std::vector<SnapshotNode>, ProbeFailure>>;
using DocumentLayoutParts = std::vector<Result<std::vector<LayoutRow>, ProbeFailure>>;
DocumentNodeParts read_document_nodes(const SnapshotReading& answer);
DocumentLayoutParts read_document_layouts(const SnapshotReading& answer);
Result<CheckedSnapshot, ProbeFailure> check_dom_snapshot(std::shared_ptr<const SnapshotReading> answer,
                                                         const KnownNodes& known, DocumentNodeParts nodes,
                                                         DocumentLayoutParts layouts);
Digest hash_snapshot_stream(const CheckedSnapshot& snapshot, SnapshotStream stream);
DomSnapshotProjection project_checked_snapshot(const CheckedSnapshot& snapshot, const SnapshotStreamDigests& digests);
// The same of an answer that was built whole.
Result<DomSnapshotProjection, ProbeFailure> project_dom_snapshot(json::View answer, const KnownNodes& known);

}  // namespace galvertine::page_settle
