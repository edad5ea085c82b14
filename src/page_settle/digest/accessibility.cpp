#include "page_settle/digest/accessibility.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "page_settle/digest/volatile_markers.h"

namespace galvertine::page_settle {
namespace {

using AxNodes = std::span<const json::Value>;

bool is_well_formed(json::View node) {
  return node["nodeId"].string() && node["ignored"].boolean().has_value();
}

// A node may be listed before its parent. Of two nodes with one id, the later is the parent.
std::vector<std::vector<std::size_t>> child_lists(AxNodes nodes) {
  std::unordered_map<std::string_view, std::size_t> positions(nodes.size());
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    positions[*json::View(nodes[index])["nodeId"].string()] = index;
  }
  std::vector<std::vector<std::size_t>> children(nodes.size());
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const auto parent_id = json::View(nodes[index])["parentId"].string();
    const auto parent = parent_id ? positions.find(*parent_id) : positions.end();
    if (parent != positions.end()) children[parent->second].push_back(index);
  }
  return children;
}

std::vector<bool> mark_live_nodes(AxNodes nodes, const NodeSet& live_region_nodes) {
  std::vector<bool> live(nodes.size());
  if (live_region_nodes.empty()) return live;
  std::vector<std::size_t> reached;
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const auto dom_node = json::View(nodes[index])["backendDOMNodeId"].int64();
    if (dom_node && live_region_nodes.contains(*dom_node)) reached.push_back(index);
  }
  const auto children = child_lists(nodes);
  while (!reached.empty()) {
    const std::size_t index = reached.back();
    reached.pop_back();
    if (live[index]) continue;
    live[index] = true;
    reached.insert(reached.end(), children[index].begin(), children[index].end());
  }
  return live;
}

void hash_ax_value(DigestStream& stream, std::string_view key, json::View value) {
  stream.text(key).byte(value.exists());
  if (!value.exists()) return;
  const auto related_nodes = value["relatedNodes"].elements();
  stream.text(value["type"].string_or("")).value(value["value"]).u64(related_nodes.size());
  for (const json::View related : related_nodes) {
    stream.text("backendDOMNodeId").value(related["backendDOMNodeId"]).value(related["text"]);
  }
}

void hash_structure(DigestStream& stream, json::View node, bool live) {
  const json::View role = node["role"];
  stream.byte(node["ignored"].is_true()).text("backendDOMNodeId");
  if (live && (role["value"].string() == "StaticText" || role["value"].string() == "InlineTextBox")) {
    stream.text(kLiveTextNodeMarker);
  } else {
    stream.value(node["backendDOMNodeId"]);
  }
  hash_ax_value(stream, "role", role);
  stream.u64(node["childIds"].elements().size());
}

void hash_properties(DigestStream& stream, json::View node, bool live) {
  for (const std::string_view key : {"name", "description", "value"}) {
    if (live) {
      stream.text(key).byte(kLiveTextMarker);
    } else {
      hash_ax_value(stream, key, node[key]);
    }
  }
  const auto properties = node["properties"].elements();
  stream.u64(properties.size());
  for (const json::View property : properties) {
    const std::string_view name = property["name"].string_or("");
    hash_ax_value(stream.text(name), name, property["value"]);
  }
}

}  // namespace

std::optional<AxProjection> project_ax_tree(json::View answer, const NodeSet& live_region_nodes) {
  const AxNodes nodes = answer["nodes"].elements();
  if (!answer["nodes"].array() || !std::ranges::all_of(nodes, is_well_formed)) return std::nullopt;
  const std::vector<bool> live = mark_live_nodes(nodes, live_region_nodes);

  DigestStream tree("ax-tree");
  DigestStream properties("ax-properties");
  tree.u64(nodes.size());
  properties.u64(nodes.size());
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    hash_structure(tree, nodes[index], live[index]);
    hash_properties(properties, nodes[index], live[index]);
  }
  return AxProjection{tree.finish(), properties.finish()};
}

}  // namespace galvertine::page_settle
