// What an action's target looked like at one moment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "action_effects/observed_node.h"
#include "action_observation/dom/attributes.h"
#include "action_observation/dom/node_key.h"

namespace galvertine::action_observation {

struct TargetNodeState {
  BackendNodeId id = 0;
  std::string node_key;
  bool connected = false;
  std::optional<std::string> tag;
  // The accessible name and role.
  std::optional<std::string> name;
  std::optional<std::string> role;
  std::optional<std::string> text;
  AttributeMap attrs;
  // In the viewport.
  std::optional<action_effects::Rect> rect;
  std::optional<action_effects::TargetPaint> paint;
  std::optional<bool> visible;
  std::optional<bool> focused;
  std::optional<bool> focus_visible;

  // Filled in when the batch is assessed. A sensitive input has a length and no value.
  std::optional<std::string> value;
  std::optional<std::uint32_t> value_length;
  std::optional<bool> checked;
};

// Stands for a node that is gone, or that could not be read in time.
inline TargetNodeState detached_target_state(BackendNodeId id) {
  return {.id = id, .node_key = fallback_node_key(id)};
}

// Whether a node lies inside a closed shadow root.
struct TargetBoundary {
  bool is_known = false;
  // Of the outermost one.
  std::optional<std::string> host_key;
};

struct NodeIdentity {
  std::string node_key;
  TargetBoundary boundary;
};

}  // namespace galvertine::action_observation
