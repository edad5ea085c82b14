/*
 * Checks the digests that sum up a page's DOM, layout, styles, listeners and accessibility tree,
 * and the rules for what they leave out. One group runs a recorded page step by step and looks at
 * which digests moved; the others build small snapshots, listener lists or trees by hand to test
 * one rule at a time. The parts depend on each other in a fixed order: listeners yield the nodes
 * that the DOM projection must not treat as idle, and that projection yields the live regions
 * whose text the accessibility projection hides.
 */
#include <map>
#include <string>
#include <vector>

#include <fmt/ranges.h>
#include <gmock/gmock.h>

#include "json/writer.h"
#include "page_settle/digest/accessibility.h"
#include "page_settle/digest/dom_snapshot.h"
#include "page_settle/digest/listeners.h"
#include "page_settle/recorded_page.h"
#include "support/parsed.h"

namespace galvertine::page_settle {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;

using testing::parsed;

// The order of the calls matters, since each result feeds the next. A part that can't be parsed
// ends the test at its value() call.
std::map<std::string, Digest> digests_of(json::View step) {
  auto records = parse_event_listeners(step["listeners"]["document"], "document").value();
  const auto on_window = parse_event_listeners(step["listeners"]["window"], "window").value();
  // Both lists go into one digest, so a listener on the window counts as much as one on the
  // document.
  records.insert(records.end(), on_window.begin(), on_window.end());
  const ListenerDigest listeners = digest_listeners(records);
  const auto dom = project_dom_snapshot(step["snapshot"], {.listener_nodes = listeners.listener_nodes}).value();
  const AxProjection ax = project_ax_tree(step["accessibility"], dom.live_region_nodes).value();
  return {{"animation", dom.animation_digest},      {"ax-properties", ax.ax_properties_digest},
          {"ax-tree", ax.ax_tree_digest},           {"css", dom.content.css_digest},
          {"dom", dom.content.dom_digest},          {"layout", dom.content.layout_digest},
          {"listeners", listeners.listener_digest}, {"property", dom.content.property_digest},
          {"viewport", dom.viewport_digest}};
}

// Clock ticks move nothing, and a fading spinner moves only the animation digest. The names in
// each expected text must stand in alphabetical order, because the map hands the digests out that
// way.
TEST(Digests, EachKindOfRealChangeMovesItsOwnDigests) {
  const std::map<std::string_view, std::string_view> expected = {
      {"unchanged", ""},
      {"clock ticks", ""},
      {"spinner fades", "animation"},
      {"text edited", "ax-properties property"},
      {"state toggled", "ax-properties property"},
      {"value typed", "ax-properties ax-tree property"},
      {"style sheet adopted", "css"},
      {"box moved", "layout"},
      {"listener added", "listeners"},
      {"scrolled", "viewport"},
      {"element added", "ax-properties ax-tree css dom layout property"},
  };
  const auto& steps = recorded_steps();
  std::map<std::string_view, std::string> found;
  // Each step is compared with the one before it, not with the first, so a change is charged to
  // the step that made it. Step 0 has nothing to compare with.
  for (std::size_t index = 1; index < steps.size(); ++index) {
    const auto before = digests_of(steps[index - 1]);
    std::vector<std::string> moved;
    for (const auto& [name, digest] : digests_of(steps[index])) {
      if (digest != before.at(name)) moved.push_back(name);
    }
    found[*json::View(steps[index])["step"].string()] = fmt::to_string(fmt::join(moved, " "));
  }
  // A step that is expected but wasn't recorded makes at() throw instead of passing unnoticed.
  for (const auto& [step, moved] : expected) EXPECT_EQ(found.at(step), moved) << step;
}

// Pins the exact bytes of the stream. Any change to how a value is tagged, measured or ordered
// gives another hash, and digests taken before it would no longer compare. The 10,000 characters
// run over many 64-byte SHA-256 blocks.
TEST(Digests, TheStreamIsSha256OverLengthPrefixedItems) {
  DigestStream stream("label");
  const json::Value values = parsed(R"([null, true, -1, 0.5, "ab", [], {"a": 1}])");
  stream.value(values).text(std::string(10'000, 'x')).byte(7);
  EXPECT_EQ(fmt::format("{:02x}", fmt::join(stream.finish(), "")),
            "8190c7ed92d50a21550c363e6b04c6dc06c7874948c881e544bec61ba3bd3ade");
}

// Each member text starts with a comma and is added after the defaults. A key that repeats a
// default, such as "once", is meant to override it, so the later of two equal keys has to win.
json::Value listeners(std::vector<std::string_view> members) {
  json::Array list;
  for (const auto member : members) {
    list.push_back(parsed(fmt::format(R"({{"type":"a","useCapture":false,"passive":false,"once":false{}}})", member)));
  }
  return json::Object{{"listeners", list}};
}

// Order doesn't matter but number does: swapping two listeners keeps the digest, and having the
// same one twice changes it. The negative id -5 takes part in the digest but is not listed as a
// node.
TEST(Digests, ListenersCountInAnyOrder) {
  const auto digest = [](const json::Value& answer) {
    return digest_listeners(parse_event_listeners(answer, "document").value());
  };
  const auto both = digest(listeners({R"(,"backendNodeId":4)", R"(,"once":true,"backendNodeId":-5)"}));
  EXPECT_THAT(both.listener_nodes, ElementsAre(4));
  EXPECT_EQ(both.listener_digest,
            digest(listeners({R"(,"once":true,"backendNodeId":-5)", R"(,"backendNodeId":4)"})).listener_digest);
  EXPECT_NE(digest(listeners({""})).listener_digest, digest(listeners({"", ""})).listener_digest);
}

// One bad listener after a good one voids the whole answer. A type of 257 characters is too long,
// 12.0 is not an integer as written, and 0 is not a boolean.
TEST(Digests, MalformedListenersAndTreesAreRejected) {
  const std::string long_type = fmt::format(R"(,"type":"{}")", std::string(257, 'x'));
  for (const std::string_view member :
       {R"(,"type":"")", long_type.c_str(), R"(,"backendNodeId":12.0)", R"(,"once":0)"}) {
    const json::Value answer = listeners({"", member});
    EXPECT_EQ(parse_event_listeners(answer, "window"), std::nullopt) << member;
  }
  for (const auto text : {"{}", R"({"nodes":[{"nodeId":"1"}]})", R"({"nodes":[{"nodeId":1,"ignored":false}]})"}) {
    const json::Value answer = parsed(text);
    EXPECT_EQ(project_ax_tree(answer, {}), std::nullopt) << text;
  }
}

// The two nodes name each other as parent, so the walk up from the child must also end on a cycle.
// The region comes after its child in the list, which rules out relying on parents being read
// first.
TEST(Digests, ALiveRegionHidesTheTextsBelowItInAnyOrderOfNodes) {
  const auto project = [](std::string_view name, const NodeSet& live) {
    const json::Value answer = parsed(fmt::format(
        R"({{"nodes":[{{"nodeId":"child","parentId":"region","ignored":false,"name":{{"value":"{}"}}}},
                      {{"nodeId":"region","parentId":"child","ignored":false,"backendDOMNodeId":9}}]}})",
        name));
    return project_ax_tree(answer, live).value();
  };
  // Node 9 is the region's backend id, so its child's name is hidden and the two clock times look
  // alike. With 8 no node matches and the names differ.
  EXPECT_EQ(project("10:00", {9}), project("10:01", {9}));
  EXPECT_NE(project("10:00", {8}), project("10:01", {8}));
}

// A document's nodes and its layout are read apart: of a fault in each, the nodes' is named, and of faults in two
// documents, the first document's.
TEST(Digests, ASnapshotsFirstFaultIsNamed) {
  const struct {
    const char* path;
    const char* value;
    const char* detail;
    const char* other_path = nullptr;  // a second fault
    const char* other_value = nullptr;
    bool two_documents = false;  // the first one twice
  } cases[] = {
      {"/strings", "null", "snapshot-envelope"},
      {"/documents", "[]", "snapshot-envelope"},
      {"/documents/0/scrollOffsetY", R"("0")", "document-envelope"},
      {"/documents/0/layout", "[]", "document-envelope"},
      {"/documents/0/nodes/nodeType", "[1]", "node-columns"},
      {"/documents/0/nodes/nodeName/2", "-1", "node-columns"},
      {"/documents/0/nodes/nodeValue/2", "9999", "node-columns"},
      {"/documents/0/nodes/attributes", "[]", "node-attribute-column"},
      {"/documents/0/nodes/attributes/2", "0", "node-attribute-row"},
      {"/documents/0/nodes/attributes/2", "[0,0,0]", "node-attribute-arity"},
      {"/documents/0/nodes/attributes/2", "[-1,0]", "node-attribute-name-index"},
      {"/documents/0/nodes/attributes/2", "[0,-2]", "node-attribute-value-index"},
      {"/documents/0/nodes/parentIndex/2", "2", "node-relations"},
      {"/documents/0/nodes/parentIndex/2", "-2", "node-relations"},
      {"/documents/0/nodes/isClickable/index", "[9999]", "node-relations"},
      {"/documents/0/layout/nodeIndex/1", "9999", "layout-columns"},
      {"/documents/0/layout/styles/1", "[-1]", "layout-columns"},
      {"/documents/0/layout/bounds/1", "[0,0,1]", "layout-columns"},
      {"/documents/0/layout/paintOrders", "[0]", "layout-columns"},
      {"/documents/0/layout/styles/1", "[-1]", "node-columns", "/documents/0/nodes/nodeName/2", "-1"},
      {"/documents/0/layout", "[]", "node-attribute-row", "/documents/0/nodes/attributes/2", "0"},
      {"/documents/1/nodes/nodeName/2", "-1", "layout-columns", "/documents/0/layout/styles/1", "[-1]", true},
      {"/documents/1/layout/bounds/1", "[0,0,1]", "node-relations", "/documents/0/nodes/parentIndex/2", "2", true},
      {"/documents/1/layout/bounds/1", "[0,0,1]", "layout-columns", nullptr, nullptr, true},
  };
  for (const auto& [path, value, detail, other_path, other_value, two_documents] : cases) {
    // A copy, as the recorded page is shared between the cases and this one gets damaged.
    json::Value answer = recorded("initial")["snapshot"].copy();
    json::Array& documents = answer.at("documents").as_array();
    // Has to come before the faults are written: paths under /documents/1 exist only once the
    // second document does, and the first must still be whole when it is copied.
    if (two_documents) documents.push_back(json::Value(documents.front()));
    answer.at_pointer(path) = parsed(value);
    if (other_path != nullptr) answer.at_pointer(other_path) = parsed(other_value);
    const auto projection = project_dom_snapshot(answer, {});
    ASSERT_FALSE(projection) << path;
    // The codes go from general to particular, and the detail stands at the end of the last one.
    EXPECT_THAT(failure_codes(projection.error()),
                ElementsAre("boundary.probe-capture-failed", "boundary.probe-capture-failed.dom-snapshot-projection",
                            EndsWith(fmt::format(".dom-snapshot-projection.{}", detail))))
        << path;
  }
}

struct Node {
  // Index of the parent in the same list, or -1 for the root.
  int parent;
  std::string_view name;
  std::string_view attributes = "";  // names and values, separated by "|"
  std::string_view pointer_events = "none";
};

// A snapshot in which each node has a layout row, and its index for an id.
json::Value snapshot_of(const std::vector<Node>& nodes) {
  json::Array strings;
  // Each call adds a string, even one that is already there, and returns its index. The parent's
  // name is thus string 0.
  const auto intern = [&](std::string_view text) {
    strings.emplace_back(text);
    return strings.size() - 1;
  };
  std::map<std::string_view, json::Array> columns;
  // Each node adds one entry to every column, which keeps the columns equally long. Nodes and
  // layout later get the same object, each with the columns of both.
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const Node& node = nodes[index];
    columns["parentIndex"].push_back(node.parent);
    columns["nodeType"].push_back(node.name == "#text" ? 3 : 1);
    columns["nodeName"].push_back(intern(node.name));
    // Stands for no value.
    columns["nodeValue"].push_back(-1);
    columns["backendNodeId"].push_back(index);
    columns["attributes"].push_back(
        node.attributes.empty() ? json::Array() : json::array_of(base::split(node.attributes, "|"), intern));
    columns["nodeIndex"].push_back(index);
    // Every computed style gets the text of pointer_events, so a test can vary that one style
    // without knowing its place in the list.
    columns["styles"].push_back(json::Array(kComputedStyles.size(), intern(node.pointer_events)));
    columns["bounds"].push_back(json::Array(4, 0));
  }
  return parsed(
      fmt::format(R"({{"strings":{0},"documents":[{{"scrollOffsetX":0,"scrollOffsetY":0,"nodes":{1},"layout":{1}}}]}})",
                  json::to_string(strings), json::to_string(columns)));
}

// The first case gives {1, 2}: the region and the text in it, but not text 3 beside it. Names and
// values match in any case. A wrong tag, an assertive region, a child element, a further attribute
// like a title or a style with a URL each rule the region out, and so does a button, a custom
// element or a listener above it.
TEST(Digests, OnlyPlainTextInAPlainPoliteRegionIsLive) {
  const Node body{-1, "BODY"};
  const Node text{1, "#text"};
  const struct {
    std::vector<Node> nodes;
    NodeSet live;
    NodeSet listener_nodes = {};
  } cases[] = {
      {{body, {0, "SPAN", "ARIA-LIVE|Polite|class|x"}, text, {0, "#text"}}, {1, 2}},
      {{body, {0, "P", "aria-live|polite"}, text}, {}},
      {{body, {0, "DIV", "aria-live|assertive"}, text}, {}},
      {{body, {0, "DIV", "aria-live|polite"}, {1, "B"}}, {}},
      {{body, {0, "DIV", "aria-live|polite|TITLE|x"}, text}, {}},
      {{body, {0, "DIV", "aria-live|polite|style|background:URL(x)"}, text}, {}},
      {{{-1, "BUTTON"}, {0, "P"}, {1, "DIV", "aria-live|polite"}}, {}},
      {{{-1, "MY-WIDGET"}, {0, "DIV", "aria-live|polite"}, text}, {}},
      {{body, {0, "DIV", "aria-live|polite"}, text}, {}, {0}},
  };
  for (const auto& [nodes, live, listener_nodes] : cases) {
    const json::Value answer = snapshot_of(nodes);
    EXPECT_EQ(project_dom_snapshot(answer, {.listener_nodes = listener_nodes}).value().live_region_nodes, live)
        << nodes[1].attributes;
  }
}

// Node 1 is the one judged. The spinner's style shows that case, spaces and empty declarations
// don't matter. A box without a style still qualifies if the registry lists it as animated, while
// one unknown property, unreadable declaration, child, listener or link above it is enough to
// refuse it.
TEST(Digests, OnlyAnEmptyHiddenUnclickableBoxIsADecoration) {
  const Node body{-1, "BODY", "style|background:url(x)"};
  const Node spinner{0, "SPAN", "aria-hidden|TRUE|id|a|class|b|style| TRANSFORM : scale(2) ;;"};
  const struct {
    std::vector<Node> nodes;
    bool decoration;
    KnownNodes known = {};
  } cases[] = {
      {{body, spinner}, true},
      {{body, {0, "DIV", "aria-hidden|true"}}, true, {.registry_animated_nodes = {1}}},
      {{body, {0, "DIV", "aria-hidden|true|style|left:1px"}}, false},
      {{body, {0, "DIV", "style|opacity:1"}}, false},
      {{body, {0, "DIV", "aria-hidden|true|style|opacity:1|data-x|1"}}, false},
      {{body, {0, "DIV", "aria-hidden|true|style|filter:url(#a)"}}, false},
      {{body, {0, "DIV", "aria-hidden|true|style|opacity:1;broken"}}, false},
      {{body, {0, "I", spinner.attributes}}, false},
      {{body, {0, "SPAN", spinner.attributes, "auto"}}, false},
      {{body, spinner, {1, "#text"}}, false},
      {{{-1, "A"}, spinner}, false},
      {{body, spinner}, false, {.listener_nodes = {1}}},
  };
  for (const auto& [nodes, decoration, known] : cases) {
    const json::Value answer = snapshot_of(nodes);
    EXPECT_EQ(project_dom_snapshot(answer, known).value().animated_nodes.contains(1), decoration)
        << nodes[1].attributes;
  }

  // The body and 4096 spinners fit; the 4097th spinner makes the projection fail as a whole
  // instead of leaving a decoration out.
  std::vector<Node> crowd(4097, spinner);
  crowd.front() = body;
  const json::Value full = snapshot_of(crowd);
  EXPECT_TRUE(project_dom_snapshot(full, {}));
  crowd.push_back(spinner);
  const json::Value overfull = snapshot_of(crowd);
  EXPECT_EQ(project_dom_snapshot(overfull, {}).error(), ProbeFailure::AnimationCapacity);
}

TEST(Digests, OnlyRenderedTextAndStateBearingAttributesAreProperties) {
  const auto digest = [](std::string_view parent, std::string_view attributes, int text_index) {
    json::Value answer = snapshot_of({{-1, parent, attributes}, {0, "#text"}});
    // String 0 is the parent's tag name, so index 0 gives the text node "P" or "SCRIPT" as its
    // text, and -1 gives it none.
    answer.at_pointer("/documents/0/nodes/nodeValue/1") = text_index;
    return project_dom_snapshot(answer, {}).value().content.property_digest;
  };
  EXPECT_NE(digest("P", "", 0), digest("P", "", -1));
  // Text inside a script isn't rendered and so leaves the digest alone, as does a change to a
  // data-tick attribute.
  EXPECT_EQ(digest("SCRIPT", "", 0), digest("SCRIPT", "", -1));
  EXPECT_NE(digest("P", "Class|a", -1), digest("P", "Class|b", -1));
  EXPECT_EQ(digest("P", "data-tick|1", -1), digest("P", "data-tick|2", -1));
}

}  // namespace
}  // namespace galvertine::page_settle
