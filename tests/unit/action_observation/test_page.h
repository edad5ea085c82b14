// Spells a small page once, and gives it in the forms in which Chrome reports it. A node's id serves as both its ids.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "action_observation/batch_evidence.h"

namespace galvertine::action_observation {

// An aggregate that holds its whole subtree by value. The helpers below fill it with designated
// initializers, which C++ requires in declaration order, so moving a field here means checking
// each of them.
struct TestNode {
  BackendNodeId id = 0;
  // An unknown name after "#" is not refused: type() takes it for a shadow root.
  std::string name;  // a tag, "#text", "#document", or the type of a shadow root after "#"
  // Flat, with names and values in turn as in Chrome's own protocol: {"id", "buy"} spells
  // id="buy".
  std::vector<std::string> attrs;
  std::vector<TestNode> children;
  std::string text;
  // Only snapshots show these.
  std::optional<std::string> value;
  bool checked = false;
  Rect box = {0, 0, 10, 10};

  // These are the DOM's nodeType numbers. The two exact names have to be tested before the "#"
  // prefix, or text and documents would count as shadow roots: "#text" gives 3, "#open" gives 11
  // and "BODY" gives 1.
  int type() const { return name == "#text" ? 3 : name == "#document" ? 9 : name.starts_with('#') ? 11 : 1; }
};

inline TestNode text(BackendNodeId id, std::string content) {
  return {.id = id, .name = "#text", .text = std::move(content)};
}

inline TestNode element(BackendNodeId id, std::string name, std::vector<std::string> attrs = {},
                        std::vector<TestNode> children = {}) {
  return {.id = id, .name = std::move(name), .attrs = std::move(attrs), .children = std::move(children)};
}

// Has to agree with page(), which takes 1 for the document and 2 for HTML. Nodes of a test should
// therefore start at 4, as nothing here checks for an id used twice.
inline constexpr BackendNodeId kBody = 3;

inline TestNode page(std::vector<TestNode> body) {
  return element(1, "#document", {}, {element(2, "HTML", {}, {element(kBody, "BODY", {}, std::move(body))})});
}

// Recurses over the subtree and sorts each child by its type: a document becomes the frame content
// of its parent, a shadow root goes under "shadowRoots", and the rest are ordinary children.
inline json::Value cdp_node(const TestNode& node) {
  json::Object tree{{"nodeId", node.id},     {"backendNodeId", node.id}, {"nodeType", node.type()},
                    {"nodeName", node.name}, {"nodeValue", node.text},   {"attributes", json::array_of(node.attrs)}};
  // Drops the "#", so "#open" is reported as "open".
  if (node.type() == 11) tree["shadowRootType"] = node.name.substr(1);
  json::Array children;
  for (const TestNode& child : node.children) {
    if (child.type() == 9) {
      tree["contentDocument"] = cdp_node(child);
    } else if (child.type() == 11) {
      // Assigned and not appended, as is the framed document above, so a second one under the same
      // parent would replace the first.
      tree["shadowRoots"] = json::Array({cdp_node(child)});
    } else {
      children.push_back(cdp_node(child));
    }
  }
  // Set even when empty, and without the frame or shadow root, which are reported under their own
  // keys.
  tree["children"] = std::move(children);
  return tree;
}

inline DomMirror mirror_of(const TestNode& document) {
  const json::Value root = cdp_node(document);
  return DomMirror(root);
}

// Leaves out shadow trees and frames.
inline json::Value cdp_snapshot(const TestNode& document, double scroll_y = 0) {
  // The arrays from ids to attributes run in parallel, one entry per node at the same index. In
  // contrast, valued, values and ticked are sparse and name the rows they speak of.
  json::Array strings, ids, types, names, texts, parents, attributes, rows, bounds, valued, values, ticked;
  // Appends without looking for an equal string, so the same tag twice takes two places in the
  // table. The index returned is that of the string just added, the first being 0.
  const auto intern = [&](const std::string& string) {
    strings.emplace_back(string);
    return strings.size() - 1;
  };
  // A lambda cannot name itself, so it is handed itself as `self`. The row is read before anything
  // is pushed, which makes it the node's own index, and parents come before their children:
  // document, HTML and BODY get rows 0, 1 and 2 with parents -1, 0 and 1.
  const auto add = [&](const auto& self, const TestNode& node, std::int64_t parent) -> void {
    const auto row = static_cast<std::int64_t>(ids.size());
    ids.push_back(node.id);
    types.push_back(node.type());
    names.push_back(intern(node.name));
    texts.push_back(intern(node.text));
    parents.push_back(parent);
    attributes.push_back(json::array_of(node.attrs, intern));
    // Every node gets a layout entry, text and the document included, so layout index and node
    // index are equal here.
    rows.push_back(row);
    bounds.push_back(json::Array{node.box.x, node.box.y, node.box.width, node.box.height});
    if (node.checked) ticked.push_back(row);
    if (node.value) {
      valued.push_back(row);
      values.push_back(intern(*node.value));
    }
    for (const TestNode& child : node.children) {
      // Lets elements (1) and text (3) through and drops 9 and 11 with all that is below them. The
      // outer document is not stopped by this, since it is entered by the call below.
      if (child.type() <= 3) self(self, child, row);
    }
  };
  add(add, document, -1);
  const json::Object nodes{{"backendNodeId", ids},
                           {"nodeType", types},
                           {"nodeName", names},
                           {"nodeValue", texts},
                           {"parentIndex", parents},
                           {"attributes", attributes},
                           {"inputValue", json::Object{{"index", valued}, {"value", values}}},
                           {"inputChecked", json::Object{{"index", ticked}}}};
  json::Array documents;
  documents.push_back(json::Object{{"nodes", nodes},
                                   {"layout", json::Object{{"nodeIndex", rows}, {"bounds", bounds}}},
                                   {"scrollOffsetY", scroll_y}});
  return json::Object{{"strings", strings}, {"documents", documents}};
}

inline std::shared_ptr<const PageSnapshot> snapshot_of(const TestNode& document, double scroll_y = 0) {
  return std::make_shared<const PageSnapshot>(cdp_snapshot(document, scroll_y));
}

// The leading 0 is a sequence number that batch_between() overwrites; the same holds for the other
// event helpers.
inline ChangeLogEvent inserted(BackendNodeId parent, BackendNodeId previous, const TestNode& node) {
  return {
      0, "DOM.childNodeInserted", {{"parentNodeId", parent}, {"previousNodeId", previous}, {"node", cdp_node(node)}}};
}

inline ChangeLogEvent removed(BackendNodeId node) {
  return {0, "DOM.childNodeRemoved", json::Object{{"nodeId", node}}};
}

inline ChangeLogEvent attribute_set(BackendNodeId node, std::string_view name, std::string_view value) {
  return {0, "DOM.attributeModified", {{"nodeId", node}, {"name", name}, {"value", value}}};
}

inline ChangeLogEvent attribute_removed(BackendNodeId node, std::string_view name) {
  return {0, "DOM.attributeRemoved", {{"nodeId", node}, {"name", name}}};
}

inline ChangeLogEvent text_set(BackendNodeId node, std::string_view text) {
  return {0, "DOM.characterDataModified", {{"nodeId", node}, {"characterData", text}}};
}

// One successful click, under which the events are numbered from 1.
inline BatchEvidence batch_between(const TestNode& before, const TestNode& after,
                                   std::vector<ChangeLogEvent> events = {}) {
  // The baseline snapshot and the mirror both come from `before`, so they agree at the start.
  // Nothing checks that the events lead from `before` to `after`: a test has to pass events that
  // do, unless it wants the two to differ.
  BatchEvidence batch{.decision_id = "decision",
                      .entries = {{.kind = "click", .category = ActionCategory::Click, .succeeded = true}},
                      .current_action = 0,
                      .baseline = snapshot_of(before),
                      .baseline_mirror = mirror_of(before),
                      .final_capture = snapshot_of(after)};
  for (ChangeLogEvent& event : events) {
    // The size is read before the push, so the first event gets 1 and the second 2.
    event.sequence = batch.events.size() + 1;
    batch.events.push_back({0, std::move(event)});
  }
  return batch;
}

}  // namespace galvertine::action_observation
