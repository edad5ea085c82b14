// The two names of a node. Chrome's backend id holds within one document. A node key names an element across
// captures, as in "body[0]/my-card[0]/S>div[0]/span[1]"; the page scripts spell it the same way (node_key.js).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "page_settle/node_set.h"

namespace galvertine::action_observation {

using page_settle::BackendNodeId;

// The DOM's own numbers, of which there are more.
enum class NodeType { Other = 0, Element = 1, Text = 3, Document = 9, ShadowRoot = 11 };

inline constexpr std::string_view kRootKey = "__root__";
inline constexpr std::size_t kMaxNodeKeyUnits = 512;

struct KeySegment {
  NodeType parent_type = NodeType::Element;
  std::string_view tag;
  // How many earlier siblings have the same tag.
  std::size_t index = 0;
};

// From the segments of an element and its ancestors, innermost first, without the page's document element. The middle
// of an overlong key is replaced by a digest of the whole.
std::string join_node_key(std::span<const KeySegment> upwards);

// Stands for a node whose key is not known.
std::string fallback_node_key(BackendNodeId node);

bool is_ancestor_key(std::string_view ancestor, std::string_view key);

}  // namespace galvertine::action_observation
