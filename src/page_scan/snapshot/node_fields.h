// The fields of a snapshot's node record that name other nodes, and so change when nodes are renamed.
#pragma once

#include <string_view>

namespace galvertine::page_scan {

// A node, or null.
inline bool is_node_reference(std::string_view field) {
  return field == "parentKey" || field == "shadowHostKey" || field == "rootShadowHostKey" || field == "frameHostKey" ||
         field == "qsControl";
}

inline bool is_node_list(std::string_view field) {
  return field == "childKeys" || field == "shadowChildKeys";
}

}  // namespace galvertine::page_scan
