// One picture of a page: its listeners, DOM, styles, layout and accessibility tree, reduced to digests. Events do not
// tell of every change (a script may set a property, or add a listener); comparing two pictures does.
#pragma once

#include <cstdint>
#include <optional>

#include "async/task.h"
#include "base/result.h"
#include "base/time.h"
#include "page_settle/digest/accessibility.h"
#include "page_settle/digest/digest_stream.h"
#include "page_settle/digest/dom_snapshot.h"
#include "page_settle/node_set.h"
#include "page_settle/probe_failure.h"
#include "page_settle/settlement_coordinator.h"

namespace galvertine::page_settle {

class ProbeSession;

// Which decorations are animated, and by which set of animations.
struct AnimationState {
  NodeSet animated_nodes;
  std::uint64_t animation_epoch = 0;

  bool operator==(const AnimationState&) const = default;
};

struct ProbeCapture {
  Digest dom_ax_digest{};
  Digest css_digest{};
  Digest layout_digest{};
  Digest viewport_digest{};
  Digest property_ax_digest{};
  Digest listener_digest{};
  Digest animation_digest{};
  AnimationState animation;
};

// The accessibility tree is the costliest thing to ask Chrome for, so its digests are reused while all this is equal.
struct AccessibilityKey {
  ContentDigests content;
  BoundaryCounters boundary_counters;
  NodeSet live_region_nodes;
  BackendNodeId focused_node = 0;

  bool operator==(const AccessibilityKey&) const = default;
};

struct AccessibilityCacheEntry {
  AccessibilityKey key;
  AxProjection projection;
};

// What the coordinator and the previous capture know, as of the start of this one.
struct CaptureInputs {
  std::optional<AccessibilityCacheEntry> cached_accessibility;
  BoundaryCounters boundary_counters;
  std::uint64_t animation_epoch = 0;
  NodeSet registry_animated_nodes;
};

struct CapturedState {
  ProbeCapture capture;
  // Absent while the focus is inside a frame, where it can move unseen.
  std::optional<AccessibilityCacheEntry> accessibility;
  // How long the accessibility tree took to read; zero when the kept one was reused.
  base::Duration accessibility_elapsed{};
};

// Sends its commands one at a time, and reduces their answers on the pool.
Task<Result<CapturedState, ProbeFailure>> capture_probe_state(ProbeSession& session, CaptureInputs inputs);

}  // namespace galvertine::page_settle
