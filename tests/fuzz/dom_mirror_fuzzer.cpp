// Input: {"root": a "DOM.getDocument" tree, "events": [{"method", "params"}]}. Whatever the events say, even of nodes
// that do not exist or exist twice, the mirror stays a tree whose keys are current and which holds no secret.
#include <map>

#include "action_observation/report/event_changes.h"
#include "base/text.h"
#include "fuzzer.h"

namespace galvertine::fuzz {
namespace {

using namespace action_observation;

std::vector<const MirrorNode*> nodes_of(const DomMirror& mirror) {
  std::vector<const MirrorNode*> nodes;
  if (!mirror.document()) return nodes;
  mirror.walk(*mirror.document(), [&](const MirrorNode& node) {
    nodes.push_back(&node);
    return Walk::Descend;
  });
  return nodes;
}

// The mirror remembers sibling indices from one event to the next. These are counted afresh.
void check_children(const DomMirror& mirror, const MirrorNode& parent) {
  std::map<std::string_view, std::size_t> seen_by_tag;
  for (const MirrorNode* child = mirror.first_child(parent); child; child = mirror.next_sibling(*child)) {
    REQUIRE(mirror.parent(*child) == &parent);
    if (!child->is_element()) continue;
    const std::string key = mirror.node_key(*child).value();
    const std::string index = fmt::format("[{}]", seen_by_tag[child->tag]++);
    REQUIRE(base::utf16_length(key) <= kMaxNodeKeyUnits);
    if (mirror.parent_element(*child) && parent.type != NodeType::Document) REQUIRE(key.ends_with(index));
  }
}

void check_mirror(const DomMirror& mirror) {
  for (const MirrorNode* node : nodes_of(mirror)) {
    REQUIRE(mirror.find(node->id) == node);
    check_children(mirror, *node);
    if (is_sensitive_input(node->attrs)) REQUIRE(node->is_sensitive);
    if (node->is_sensitive) REQUIRE(!node->attrs.contains("value"));
  }
}

}  // namespace

void check_input(std::string_view input) {
  const json::Value parsed = parse_or_null(input);
  const json::View page = parsed;
  DomMirror mirror(page["root"]);
  check_mirror(mirror);
  for (const json::View event : page["events"].elements()) {
    const PendingChangeEvent pending{
        .event = {.method = std::string(event["method"].string_or("")), .params = event["params"].copy()}};
    apply_change_events(mirror, {&pending, 1});
    check_mirror(mirror);
  }
  for (const MirrorNode* node : nodes_of(mirror)) derive_target_relationships(mirror, node->id, node->attrs);
}

}  // namespace galvertine::fuzz
