/*
 * Checks the mirror of a page's DOM tree, the keys it gives to elements, and the readers that turn
 * browser answers into mirrors and snapshots. The mirror tests build a small page, apply change
 * events to it and compare keys or a full listing with what an independent count or a second
 * mirror gives. The reader tests take one JSON text by several routes, as it arrives and as a
 * whole tree, and demand the same outcome. The listing helpers turn mirrors and snapshots into
 * strings, so that one comparison covers nodes, attributes and lookups together.
 */
#include <random>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "action_observation/dom/document_reading.h"
#include "action_observation/dom/page_text.h"
#include "action_observation/test_page.h"
#include "base/text.h"
#include "json/events.h"
#include "json/parse.h"
#include "support/spare_threads.h"

namespace galvertine::action_observation {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Tells two failures apart: "unknown" when the mirror does not hold the id, and "no key" when it
// holds the node but cannot name it, as with a text.
std::string key_of(const DomMirror& mirror, BackendNodeId id) {
  const MirrorNode* node = mirror.find(id);
  return node ? mirror.node_key(*node).value_or("no key") : "unknown";
}

TEST(DomMirror, KeysElementsThroughShadowRootsAndFrames) {
  const DomMirror mirror = mirror_of(page({
      element(10, "P"),
      element(11, "DIV", {}, {element(12, "#closed", {}, {element(13, "B")}), element(14, "B"), text(15, "x")}),
      element(16, "P"),
      element(17, "IFRAME", {}, {element(18, "#document", {}, {element(19, "HTML", {}, {element(20, "BODY")})})}),
      element(21, "INPUT", {}, {element(22, "#user-agent", {}, {element(23, "DIV")})}),
  }));
  // An index counts earlier siblings of the same tag only, so the second P is p[1] despite the DIV
  // between. The B in the shadow root and the one beside that root are both b[0], as they are
  // counted apart. What lies in a user-agent root is not mirrored.
  const std::pair<BackendNodeId, std::string_view> cases[] = {
      {2, "__root__"}, {13, "body[0]/div[0]/S>b[0]"}, {14, "body[0]/div[0]/b[0]"},
      {15, "no key"},  {16, "body[0]/p[1]"},          {20, "body[0]/iframe[0]/F>html/body[0]"},
      {23, "unknown"},
  };
  for (const auto& [id, key] : cases) EXPECT_EQ(key_of(mirror, id), key) << id;
}

TEST(DomMirror, KeysFollowInsertionsRemovalsAndMoves) {
  DomMirror mirror = mirror_of(page({element(10, "P", {}, {element(11, "B")}), element(12, "P")}));
  EXPECT_EQ(key_of(mirror, 12), "body[0]/p[1]");

  // A previous sibling of 0 means the first place. The order is now 13, 10, 12, 14, so 14 is p[3],
  // and 11 follows its parent 10 to p[1].
  mirror.apply(inserted(kBody, 0, element(13, "P")));
  mirror.apply(inserted(kBody, 12, element(14, "P")));
  EXPECT_EQ(key_of(mirror, 14), "body[0]/p[3]");
  EXPECT_EQ(key_of(mirror, 11), "body[0]/p[1]/b[0]");

  // The subtree goes with the node: 11 is no longer known, and the P elements after 10 move down
  // by one.
  mirror.apply(removed(10));
  EXPECT_EQ(key_of(mirror, 14), "body[0]/p[2]");
  EXPECT_EQ(key_of(mirror, 11), "unknown");

  // The event of its removal was lost.
  mirror.apply(inserted(14, 0, element(13, "P")));
  // An insertion under a parent that the mirror does not know is ignored, and so is the node it
  // brings.
  mirror.apply(inserted(99, 0, element(15, "P")));
  EXPECT_EQ(key_of(mirror, 13), "body[0]/p[1]/p[0]");
  EXPECT_EQ(key_of(mirror, 15), "unknown");

  // So was this one's, and its old parent goes only after it has turned up inside a new one.
  mirror.apply(inserted(kBody, 0, element(16, "DIV", {}, {element(13, "P")})));
  // 13 now belongs to the DIV, so removing its old parent must not take it along.
  mirror.apply(removed(14));
  EXPECT_EQ(key_of(mirror, 13), "body[0]/div[0]/p[0]");
}

// Against a count of the earlier siblings, after each of many insertions and removals, some of them in one place.
TEST(DomMirror, KeepsSiblingIndicesRightThroughManyChanges) {
  DomMirror mirror = mirror_of(page({element(10, "P"), text(11, "x"), element(12, "DIV")}));
  std::vector<BackendNodeId> children{10, 11, 12};
  // A fixed seed repeats the same changes on every run, so a failure can be looked into.
  std::mt19937 random(7);
  const auto pick = [&] {
    return children[std::uniform_int_distribution<std::size_t>(0, children.size() - 1)(random)];
  };
  // The reference count walks the sibling links from the first child and adds one for a match in
  // tag. It relies on no stored index, so it can show when the mirror's own have gone stale.
  const auto counted_key = [&](BackendNodeId id) {
    const MirrorNode& node = *mirror.find(id);
    std::size_t earlier = 0;
    for (const MirrorNode* sibling = mirror.first_child(*mirror.find(kBody)); sibling != &node;
         sibling = mirror.next_sibling(*sibling)) {
      earlier += sibling->tag == node.tag;
    }
    return fmt::format("body[0]/{}[{}]", node.tag, earlier);
  };

  for (BackendNodeId id = 100; id < 700; ++id) {
    const int choice = std::uniform_int_distribution(0, 9)(random);
    // Now and then many in a row go after the first child, until there is no room left beside it.
    const bool is_crowded = id % 100 < 50;
    // The crowded stretches, ids ending in 00 to 49, only insert. Elsewhere 4 draws in 10 remove a
    // child, but only while more than two are left, so there is always one to pick.
    if (!is_crowded && choice < 4 && children.size() > 2) {
      const BackendNodeId gone = pick();
      mirror.apply(removed(gone));
      std::erase(children, gone);
    } else {
      // Draw 4 outside a crowded stretch inserts at the very front, and since 4 is divisible by 4
      // the node is a text there.
      const BackendNodeId previous = is_crowded ? children.front() : choice == 4 ? 0 : pick();
      mirror.apply(inserted(kBody, previous, choice % 4 == 0 ? text(id, "t") : element(id, choice % 2 ? "P" : "DIV")));
      // The plain list must change just as the mirror does: to the front for 0, otherwise right
      // after the previous sibling.
      children.insert(previous == 0 ? children.begin() : std::ranges::find(children, previous) + 1, id);
    }
    for (int query = 0; query < 3; ++query) {
      const BackendNodeId id_asked = pick();
      // Texts have no key, so only elements are compared.
      if (mirror.find(id_asked)->is_element()) ASSERT_EQ(key_of(mirror, id_asked), counted_key(id_asked)) << id;
    }
  }
}

// Each node in document order with its key, and the nodes that each id and each event's id find.
std::vector<std::string> everything_in(const DomMirror& mirror) {
  // The listing needs a document, as it starts the walk there. Besides the nodes it records what
  // both lookups find, so a stale entry in either shows even when the tree is right.
  std::vector<std::string> lines;
  mirror.walk(*mirror.document(), [&](const MirrorNode& node) {
    std::string attrs;
    for (const auto& [name, value] : node.attrs) attrs += fmt::format(" {}={}", name, value.value_or("-"));
    lines.push_back(fmt::format("{} {} '{}'{}{} {}", node.id, node.tag, node.text, attrs,
                                node.is_sensitive ? " sensitive" : "", mirror.node_key(node).value_or("-")));
    return Walk::Descend;
  });
  // The answers below use backend ids up to 199 with session ids 100 higher, so 299 is the last
  // that either lookup can meet.
  for (BackendNodeId id = 1; id < 300; ++id) {
    const MirrorNode* by_id = mirror.find(id);
    const MirrorNode* by_event = mirror.find(removed(id));
    if (by_id || by_event)
      lines.push_back(fmt::format("{}: {} {}", id, by_id ? by_id->id : 0, by_event ? by_event->id : 0));
  }
  return lines;
}

// A node as Chrome writes it: its children before the members that say where they go.
std::string cdp_text(BackendNodeId id, std::string_view name, std::string_view children = "",
                     std::string_view after = "", int type = 1) {
  // The session id differs from the backend id by 100, so that a mix-up of the two shows. The text
  // in `after` is put in as it is and must bring its own leading comma.
  return fmt::format(R"({{"nodeId":{},"backendNodeId":{},"nodeType":{},"nodeName":"{}","nodeValue":"","children":[{}],)"
                     R"("attributes":["class","c{}"]{}}})",
                     id + 100, id, type, name, children, id, after);
}

// The document, HTML and BODY add three nodes to the count of a case: a body with 8 kept nodes
// gives 11.
std::string answer_of(std::string_view body) {
  return fmt::format(R"({{"root":{}}})",
                     cdp_text(1, "#document", cdp_text(2, "HTML", cdp_text(3, "BODY", body)), "", 9));
}

// Lets answers without a root be compared too, as an empty list.
std::vector<std::string> described(const DomMirror& mirror) {
  return mirror.document() ? everything_in(mirror) : std::vector<std::string>{};
}

// The mirror read from the answer as it arrives is the one built from the whole tree, whatever the answer holds. Each
// case gives the number of nodes that the mirror keeps.
TEST(DomMirror, IsTheSameReadAsTheAnswerArrivesAsBuiltFromTheWholeTree) {
  // A chain of 50 nodes, 53 with the three around it. A node takes two levels of JSON, its object
  // and its list of children, so this is 107 levels deep and must still be read.
  std::string deep = cdp_text(199, "B");
  for (BackendNodeId id = 198; id >= 150; --id) deep = cdp_text(id, "SPAN", deep);
  const std::pair<std::string, std::size_t> cases[] = {
      // Open and closed shadow roots before the children in the mirror, a user-agent one left out with what typed.
      {answer_of(
           cdp_text(
               10, "DIV", cdp_text(11, "P") + "," + cdp_text(12, "P"),
               R"(,"shadowRoots":[)" +
                   cdp_text(13, "#document-fragment", cdp_text(14, "SLOT"), R"(,"shadowRootType":"open")", 11) + "," +
                   cdp_text(15, "#document-fragment", cdp_text(16, "B"), R"(,"shadowRootType":"closed")", 11) + "]") +
           "," +
           cdp_text(20, "INPUT", "",
                    R"(,"shadowRoots":[)" +
                        cdp_text(21, "#document-fragment", cdp_text(22, "DIV", cdp_text(23, "#text", "", "", 3)),
                                 R"(,"shadowRootType":"user-agent")", 11) +
                        "]")),
       11},
      // A frame's document before the frame's children, and a template's content and pseudo elements left out.
      {answer_of(cdp_text(30, "IFRAME", cdp_text(31, "P"),
                          R"(,"frameId":"F","contentDocument":)" +
                              cdp_text(32, "#document", cdp_text(33, "HTML", cdp_text(34, "BODY")), "", 9)) +
                 "," +
                 cdp_text(40, "TEMPLATE", "",
                          R"(,"templateContent":)" + cdp_text(41, "#document-fragment", cdp_text(42, "P"), "", 11)) +
                 "," + cdp_text(50, "P", "", R"(,"pseudoElements":[)" + cdp_text(51, "::before", "", "") + "]")),
       10},
      // The first of two nodes with one id, in the mirror's order: the shadow root's before the child's.
      {answer_of(
           cdp_text(60, "DIV", cdp_text(61, "P"),
                    R"(,"shadowRoots":[)" +
                        cdp_text(62, "#document-fragment", cdp_text(61, "SPAN"), R"(,"shadowRootType":"open")", 11) +
                        "]") +
           "," + cdp_text(60, "SECTION")),
       6},
      // Nodes without a usable id are left out with their subtrees; odd, missing and sensitive attributes.
      {answer_of(
           R"({"backendNodeId":3.0,"nodeType":1,"nodeName":"P","children":[)" + cdp_text(70, "B") + R"(]},)" +
           R"({"backendNodeId":"71","nodeType":1,"nodeName":"P"},{"backendNodeId":18446744073709551615,"nodeType":1},)" +
           R"({"backendNodeId":72,"nodeId":172,"nodeType":1,"nodeName":7,"attributes":["a","1","b",2,["c"],"3","d"]},)" +
           R"({"backendNodeId":73,"nodeType":1,"nodeName":"INPUT","attributes":["value","secret","type","PASSWORD"]},)" +
           R"(5,[],"text",null,{"backendNodeId":74,"children":{"backendNodeId":75},"shadowRoots":7,"nodeValue":{}})"),
       6},
      // A member given twice counts as the last one given.
      {answer_of(R"({"backendNodeId":80,"nodeId":180,"nodeType":1,"nodeName":"DIV","children":[)" + cdp_text(81, "P") +
                 R"(],"attributes":["a","1"],"backendNodeId":82,"children":[)" + cdp_text(83, "B") +
                 R"(],"attributes":["b","2"],"shadowRootType":"user-agent","shadowRootType":["open"],)" +
                 R"("shadowRoots":[)" + cdp_text(84, "#document-fragment", "", "", 11) + R"(],"shadowRoots":[],)" +
                 R"("contentDocument":)" + cdp_text(85, "#document", "", "", 9) + R"(,"contentDocument":5})"),
       5},
      {R"({"root":)" + cdp_text(1, "#document", "", "", 9) + R"(,"root":)" + cdp_text(2, "#document", "", "", 9) + "}",
       1},
      {answer_of(deep), 53},
      {R"({"root":null})", 0},
      {R"({"other":{"backendNodeId":1}})", 0},
      {R"([{"root":{"backendNodeId":1}}])", 0},
  };
  for (const auto& [text, count] : cases) {
    const json::Value built = json::parse(text).value();
    // The tree built whole is the reference for the two other routes: the text read as it arrives,
    // and the parsed value walked as events.
    const DomMirror whole{json::View(built)["root"]};
    DocumentReading arriving;
    ASSERT_TRUE(json::read_text(text, arriving)) << text;
    ASSERT_TRUE(arriving.is_complete());
    EXPECT_FALSE(arriving.is_null());
    const DomMirror read(arriving);
    EXPECT_EQ(described(read), described(whole)) << text;
    std::size_t kept = 0;
    // The comma counts the node and then goes on to its children, so the total covers the whole
    // tree.
    if (read.document()) read.walk(*read.document(), [&](const MirrorNode&) { return ++kept, Walk::Descend; });
    EXPECT_EQ(kept, count) << text;

    DocumentReading walked;
    json::read_value(built, walked);
    EXPECT_EQ(described(DomMirror(walked)), described(whole)) << text;
  }

  // An answer that is itself null is reported as null, unlike an object whose root is null;
  // neither gives a document.
  DocumentReading null_answer;
  json::read_value(json::Value(), null_answer);
  EXPECT_TRUE(null_answer.is_null());
  EXPECT_FALSE(DomMirror(null_answer).document());

  std::string too_deep = cdp_text(199, "B");
  for (BackendNodeId id = 198; id >= 130; --id) too_deep = cdp_text(id, "SPAN", too_deep);
  // A failure must carry the same message as the parser's own. The texts are one of 147 levels,
  // one that breaks off, one with the wrong bracket, a misspelled literal and half of a surrogate
  // pair.
  for (const std::string& text :
       {answer_of(too_deep), std::string(R"({"root":{"nodeId":1,)"), std::string(R"({"root":{"children":[1,2}})"),
        std::string(R"({"root":tru})"), std::string(R"({"root":{"nodeName":"\ud800"}})")}) {
    DocumentReading arriving;
    const auto failure = json::read_text(text, arriving);
    ASSERT_FALSE(failure) << text;
    EXPECT_EQ(failure.error(), json::parse(text).error()) << text;
  }
}

// The events are applied to the mirror and to a copy of it, keys being read on the way as the report reads them; the
// mirror is rewound, and then both take the events again.
TEST(DomMirror, RewindsToWhatItWasWhenItsJournalBegan) {
  // The page has lists for the crowding below, an input whose change of type bears on its
  // sensitivity, and a shadow tree that goes as a whole at the end.
  DomMirror mirror = mirror_of(page({
      element(10, "UL", {},
              {element(11, "LI", {}, {text(12, "one")}), element(13, "LI", {"class", "b"}, {text(14, "two")})}),
      element(15, "INPUT", {"type", "text", "value", "typed"}),
      element(16, "DIV", {}, {element(17, "#open", {}, {element(18, "P")})}),
      element(30, "OL", {}, {element(31, "LI"), element(32, "LI"), element(33, "LI")}),
  }));
  std::vector<ChangeLogEvent> events = {
      attribute_set(13, "class", "c"),
      attribute_removed(13, "class"),
      attribute_set(15, "type", "password"),
      text_set(12, "uno"),
      removed(11),
      inserted(10, 13, element(20, "LI", {}, {text(21, "three")})),
      // 13 turns up inside a new node, its removal unheard, and 14 under another session id.
      inserted(kBody, 0, element(22, "SECTION", {}, {element(13, "LI", {}, {text(14, "two")})})),
      attribute_set(18, "title", "x"),
      removed(33),
  };
  // Event 6 is the insertion of the SECTION. It gives node 14 the session id that node 18 goes by,
  // so the rewind must also restore which node an event's id finds.
  events[6].params.at("node").at("children").at(0).at("children").at(0).at("nodeId") = 18;
  // So many after the first child that the children of the lists are numbered again, some going on the way.
  for (BackendNodeId id = 100; id < 220; ++id) {
    // Odd ids go into the first list and even ones into the other. A multiple of 7 instead removes
    // the id before it, which is never such a multiple itself and so was inserted: 105 removes
    // 104.
    events.push_back(id % 7 == 0 ? removed(id - 1)
                                 : inserted(id % 2 ? 10 : 30, id % 2 ? 20 : 31, element(id, id % 3 ? "LI" : "P")));
  }
  events.push_back(removed(16));

  // Copied before the journal begins, so the copy takes the events without one and serves as the
  // reference afterwards.
  DomMirror copy = mirror;
  const std::vector<std::string> before = everything_in(mirror);
  mirror.keep_journal();
  for (const ChangeLogEvent& event : events) {
    mirror.apply(event);
    // The keys are thrown away. Asking for them makes the mirror work out indices between the
    // changes, and the rewind must cope with that.
    key_of(mirror, 20);
    key_of(mirror, 13);
  }
  // A change made directly, not through an event, must be undone too. The check after it makes
  // sure that the rewind has something to undo.
  mirror.set_attribute(22, "title", "set");
  ASSERT_NE(everything_in(mirror), before);
  mirror.rewind();
  EXPECT_EQ(everything_in(mirror), before);

  // A removal that the first round did not have comes first, so the replay takes another course.
  // Comparing after each event shows whether the rewind left something behind that the listing
  // alone does not reveal.
  events.insert(events.begin(), removed(32));
  for (const ChangeLogEvent& event : events) {
    mirror.apply(event);
    copy.apply(event);
    ASSERT_EQ(everything_in(mirror), everything_in(copy));
  }
}

TEST(DomMirror, FollowsANodeThatMovedUnheardIntoAnInsertedOne) {
  DomMirror mirror = mirror_of(page({element(10, "P", {}, {element(11, "B")})}));
  constexpr BackendNodeId kNewSessionId = 21;
  ChangeLogEvent insertion = inserted(kBody, 10, element(12, "DIV", {}, {element(11, "B")}));
  // The same node, by its backend id 11, comes back under a new session id, and later events speak
  // of it by that one.
  insertion.params.at("node").at("children").at(0).at("nodeId") = kNewSessionId;

  mirror.apply(insertion);
  // The old parent goes after the move and must leave 11 alone. The attribute then reaches it
  // through the new session id.
  mirror.apply(removed(10));
  mirror.apply(attribute_set(kNewSessionId, "title", "moved"));

  ASSERT_EQ(key_of(mirror, 11), "body[0]/div[0]/b[0]");
  EXPECT_EQ(attribute_value(mirror.find(11)->attrs, "title"), "moved");
}

TEST(NodeKey, IsBoundedAsThePageScriptsBoundIt) {
  // The two characters at the front take three UTF-16 units but six bytes in UTF-8, so a bound
  // counted in bytes or in characters would cut elsewhere.
  const auto key_with_tag_of = [](std::size_t units) {
    const std::string tag = "é😀" + std::string(units - 3, 'x');
    const KeySegment segment{.tag = tag};
    return join_node_key({&segment, 1});
  };
  // With 509 units of tag the key stays whole. With one more its middle is replaced by a part
  // between two # signs, and the result has exactly the greatest length allowed.
  EXPECT_FALSE(key_with_tag_of(509).contains('#'));
  EXPECT_EQ(base::utf16_length(key_with_tag_of(510)), kMaxNodeKeyUnits);
  EXPECT_THAT(key_with_tag_of(510), HasSubstr("x#c8bfa77f8c1a87fb#x"));
}

TEST(NodeDescription, RelatesATargetWithinItsOwnTree) {
  const DomMirror mirror = mirror_of(page({
      element(10, "DIV", {}, {element(11, "#open", {}, {element(12, "UL", {"id", "menu"})})}),
      element(13, "UL", {"id", "menu"}),
      element(14, "LABEL", {"for", "field"}),
      element(15, "FORM", {}, {element(16, "LABEL", {}, {element(17, "INPUT", {"id", "field"})})}),
  }));
  // The target's attributes are passed in and not taken from the mirror, which has no
  // aria-controls on 17. The list names menu twice and an id that nobody has, yet gives one key;
  // the menu in the shadow tree is not meant, as the target is outside it.
  const auto ties = derive_target_relationships(mirror, 17, {{"id", "field"}, {"aria-controls", "menu none menu"}});
  ASSERT_TRUE(ties);
  EXPECT_THAT(ties->controls, ElementsAre("body[0]/ul[0]"));
  // Both kinds of label count: 14 names the field in its "for", and 16 encloses it.
  EXPECT_THAT(ties->labels, ElementsAre("body[0]/label[0]", "body[0]/form[0]/label[0]"));
  EXPECT_THAT(ties->form, ElementsAre("body[0]/form[0]"));
  // From the label's side the field inside it is what it controls. A node without any tie gives no
  // value at all, not an empty one.
  EXPECT_THAT(derive_target_relationships(mirror, 16, {})->controls, ElementsAre("body[0]/form[0]/label[0]/input[0]"));
  EXPECT_FALSE(derive_target_relationships(mirror, 13, {}));
}

TEST(PageText, KeepsOnlyWhatAFragmentShows) {
  // Tag names match in any case, a style that is never closed hides the rest, and a > inside a
  // quoted value does not end the tag. Adjacent elements are parted by a space, a fragment that
  // shows nothing gives no text, and a long one is cut at 160.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"<p>a &amp; b<SCRIPT>x < y</script></p>", "a & b"},
      {"<b>one</b><i>two&nbsp;&lt;</i><style>p {}", "one two <"},
      {R"(<input type="password" value="a>secret">)", std::nullopt},
      {"<p>" + std::string(200, 'x'), std::string(160, 'x')},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(html_to_text(html), expected) << html;
}

// What a test compares of a node of a snapshot.
std::string described(const SnapshotNode& node) {
  // A dash marks what is absent, so that it differs from an empty text, a zero or false.
  const auto shown = [](const auto& value) { return value ? fmt::format("{}", *value) : std::string("-"); };
  std::string attributes;
  for (const auto& [name, value] : node.attributes) attributes += fmt::format("{}={} ", name, value);
  const std::string bounds =
      node.bounds ? fmt::format("{},{},{},{}", node.bounds->x, node.bounds->y, node.bounds->width, node.bounds->height)
                  : "-";
  return fmt::format(
      "{} {} '{}' '{}' [{}] parent {} end {} shadow {} box {} clips {} value {} checked {} selected {} "
      "masked {}",
      node.id, static_cast<int>(node.type), node.name, node.text, attributes, shown(node.parent), node.end,
      node.is_in_shadow_tree, bounds, node.clips_overflow, shown(node.input_value), shown(node.checked),
      shown(node.selected), node.masked);
}

std::vector<std::string> described(const PageSnapshot& snapshot) {
  std::vector<std::string> nodes;
  for (const SnapshotNode& node : snapshot.nodes()) nodes.push_back(described(node));
  return nodes;
}

// An answer read event by event as the frame reader reads it, its columns apart on other threads, is read as the same
// answer built whole; and what is short or malformed in it is absent.
TEST(PageSnapshot, ReadsAnAnswerAsItArrivesAsOneBuiltWhole) {
  // Numbers stand for entries of the strings, and -1 for none. The fifth node is short of a name,
  // has 7 for its attributes and only three numbers for its bounds, so it has no name, attributes
  // or box. Node 2 has both an input value and a text value, and the input value, "typed", wins.
  const std::string_view text = R"({"strings":["#document","INPUT","type","password","DIV","#text","hi","visible",
    "hidden","disc","typed"],"documents":[{"scrollOffsetX":4,"scrollOffsetY":9.5,"nodes":{
    "backendNodeId":[1,2,3,4,5],"nodeType":[9,1,1,3,1],"nodeName":[0,1,4,5],"nodeValue":[-1,-1,-1,6,-1],
    "parentIndex":[-1,0,0,2,0],"attributes":[[],[2,3],[],[],7],"inputValue":{"index":[1],"value":[10]},
    "textValue":{"index":[1,4],"value":[6,6]},"inputChecked":{"index":[1]},"shadowRootType":{"index":[4],"value":[0]}},
    "layout":{"nodeIndex":[1,2,4],"bounds":[[1,2,3,4],[0,0,5,6.5],[1,2,3]],"styles":[[7,7,0,0,0,0,0,0,9],[8,7],[]]}}]})";
  const PageSnapshot built(json::parse(text).value());
  // An end is the index after the node's last descendant: the DIV at index 2 has its text at 3 and
  // so ends at 4. The DIV clips because its first style is "hidden".
  EXPECT_THAT(described(built),
              ElementsAre("1 9 '#document' '' [] parent - end 5 shadow false box - clips false value - checked false "
                          "selected - masked false",
                          "2 1 'INPUT' '' [type=password ] parent 0 end 2 shadow false box 1,2,3,4 clips false value "
                          "typed checked true selected - masked true",
                          "3 1 'DIV' '' [] parent 0 end 4 shadow false box 0,0,5,6.5 clips true value - checked false "
                          "selected - masked false",
                          "4 3 '#text' 'hi' [] parent 2 end 4 shadow false box - clips false value - checked false "
                          "selected - masked false",
                          "5 1 '' '' [] parent 0 end 5 shadow true box - clips false value hi checked false selected - "
                          "masked false"));
  EXPECT_EQ(built.window_scroll().x, 4);
  EXPECT_EQ(built.window_scroll().y, 9.5);
  EXPECT_TRUE(built.nodes()[1].is_sensitive());
  EXPECT_EQ(built.find(5), &built.nodes()[4]);
  EXPECT_EQ(built.text_of(built.nodes()[2]), "hi");

  testing::SpareThreads threads(3);
  page_settle::SnapshotReading reading;
  // A minimum of one byte makes even this short text be split among the threads, which would
  // otherwise happen only with large answers.
  ASSERT_TRUE(
      json::read_text(text, reading, {.spare_threads = &threads, .min_apart_bytes = 1, .apart_range_bytes = 1}));
  EXPECT_EQ(described(PageSnapshot(reading)), described(built));
  // Members of the wrong kind or empty ones give a snapshot without nodes and no failure.
  EXPECT_TRUE(described(PageSnapshot(json::parse(R"({"strings":{},"documents":[]})").value())).empty());
}

// Each node keeps its own attributes, in a page of several documents; an id that two nodes give is found at the first;
// and the boxes of the texts, which nothing here looks at, are not read.
TEST(PageSnapshot, KeepsEachNodesAttributesAcrossDocumentsAndReadsNoTextBoxes) {
  // Id 2 occurs in both documents. The last attribute list of that id has an odd length: 2 and 6
  // make class=b, and the name left over without a value is dropped.
  const std::string_view text = R"({"strings":["#document","DIV","class","a","id","x","b"],"documents":[
    {"nodes":{"backendNodeId":[1,2],"nodeType":[9,1],"nodeName":[0,1],"parentIndex":[-1,0],"attributes":[[],[2,3]]},
     "layout":{"nodeIndex":[1],"bounds":[[0,0,1,1]],"styles":[[]]},
     "textBoxes":{"layoutIndex":[0],"bounds":[[0,0,1,1]],"start":[0],"length":[1]}},
    {"nodes":{"backendNodeId":[3,2,4],"nodeType":[9,1,1],"nodeName":[0,1,1],"parentIndex":[-1,0,1],
     "attributes":[[4,5],[2,6,4],[]]},
     "textBoxes":{"layoutIndex":[0],"bounds":[[0,0,1,1]],"start":[0],"length":[1]}}]})";
  const auto attributes_of = [](const PageSnapshot& snapshot) {
    std::vector<std::string> listed;
    for (const SnapshotNode& node : snapshot.nodes()) {
      std::string attributes = fmt::format("{}:", node.id);
      for (const auto& [name, value] : node.attributes) attributes += fmt::format(" {}={}", name, value);
      listed.push_back(attributes);
    }
    return listed;
  };

  const PageSnapshot built(json::parse(text).value());
  EXPECT_THAT(attributes_of(built), ElementsAre("1:", "2: class=a", "3: id=x", "2: class=b", "4:"));
  // The nodes of both documents stand in one list, so the second document starts at index 2 and id
  // 4 is at index 4. The second node with id 2, at index 3, is not found by id.
  EXPECT_EQ(built.find(2), &built.nodes()[1]);
  EXPECT_EQ(built.find(3), &built.nodes()[2]);
  EXPECT_EQ(built.find(4), &built.nodes()[4]);
  // Neither an id that no node has nor 0 finds anything.
  EXPECT_EQ(built.find(5), nullptr);
  EXPECT_EQ(built.find(0), nullptr);

  testing::SpareThreads threads(3);
  // The choice of parts is what leaves out the text boxes. Both documents have them in the text,
  // so the empty columns below come from skipping and not from their absence.
  page_settle::SnapshotReading reading(kSnapshotParts);
  ASSERT_TRUE(
      json::read_text(text, reading, {.spare_threads = &threads, .min_apart_bytes = 1, .apart_range_bytes = 1}));
  ASSERT_EQ(reading.documents.size(), 2U);
  for (const page_settle::DocumentReading& document : reading.documents) {
    EXPECT_FALSE(document.text_boxes_shape.exists());
    EXPECT_EQ(document.text_boxes.layout_index.size(), 0U);
    EXPECT_EQ(document.text_boxes.bounds.size(), 0U);
  }
  const PageSnapshot read(reading);
  EXPECT_EQ(described(read), described(built));
  EXPECT_EQ(read.find(2), &read.nodes()[1]);
}

}  // namespace
}  // namespace galvertine::action_observation
