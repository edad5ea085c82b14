// Describes the elements of a DomMirror the way an observation reports them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "action_effects/observed_node.h"
#include "action_observation/dom/dom_mirror.h"

namespace galvertine::action_observation {

using action_effects::ObservedNode;
using action_effects::TargetRelationships;

// The text below the node, as a TextCollector keeps it.
std::optional<std::string> mirror_node_text(const DomMirror& mirror, const MirrorNode& node);

// One element, without its children.
ObservedNode describe_element(const DomMirror& mirror, const MirrorNode& element);

// Adds what the mirror does not know to the description of one element.
using NodeDetails = std::function<void(BackendNodeId, ObservedNode&)>;

// An element with its descendants, 200 elements at most.
ObservedNode describe_mirror_node(const DomMirror& mirror, const MirrorNode& element, const NodeDetails& details = {});

// The elements that the node is tied to by the attributes `attrs` and by its place. Nothing when there are none.
std::optional<TargetRelationships> derive_target_relationships(const DomMirror& mirror, BackendNodeId id,
                                                               const AttributeMap& attrs);

}  // namespace galvertine::action_observation
