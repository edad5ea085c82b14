// The projections read an answer as the frame reader meets it, event by event, or from a value built whole. Both
// readings must give what the recorded figures say, for well-formed answers and for broken or hostile ones alike.
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmock/gmock.h>

#include "base/text.h"
#include "json/parse.h"
#include "json/writer.h"
#include "page_settle/digest/accessibility.h"
#include "page_settle/digest/dom_snapshot.h"
#include "page_settle/recorded_page.h"
#include "support/arriving_pieces.h"
#include "support/parsed.h"
#include "support/spare_threads.h"

namespace galvertine::page_settle {
namespace {

using testing::parsed;

// The first 16 hexadecimal digits of a digest over everything that a projection gives.
std::string fingerprint(const DomSnapshotProjection& projection) {
  DigestStream stream("fingerprint");
  const ContentDigests& content = projection.content;
  for (const Digest& digest : {content.dom_digest, content.css_digest, content.layout_digest, content.property_digest,
                               projection.viewport_digest, projection.animation_digest}) {
    stream.digest(digest);
  }
  for (const NodeSet& nodes : {projection.live_region_nodes, projection.animated_nodes}) {
    stream.u64(nodes.size());
    for (const BackendNodeId node : nodes) stream.u64(node);
  }
  const Digest digest = stream.finish();
  return fmt::format("{:02x}", fmt::join(std::span(digest).first(8), ""));
}

std::string fingerprint(const AxProjection& projection) {
  const Digest digest =
      DigestStream("fingerprint").digest(projection.ax_tree_digest).digest(projection.ax_properties_digest).finish();
  return fmt::format("{:02x}", fmt::join(std::span(digest).first(8), ""));
}

std::string describe(const Result<DomSnapshotProjection, ProbeFailure>& projection) {
  if (projection) return fingerprint(*projection);
  const std::string code = failure_codes(projection.error()).back();
  return code.substr(code.rfind('.') + 1);
}

std::string describe(const std::optional<AxProjection>& projection) {
  return projection ? fingerprint(*projection) : "rejected";
}

const KnownNodes kKnown{.listener_nodes = {3, 41}, .registry_animated_nodes = {7, 12}};
const NodeSet kLive = {5, 6, 9};

// As the frame reader parses a header.
constexpr json::ParseOptions kHeaderOptions{.max_depth = 512, .lone_surrogates = json::LoneSurrogates::Replace};

std::string snapshot_from_tree(std::string_view text) {
  const auto value = json::parse(text, kHeaderOptions);
  return value ? describe(project_dom_snapshot(*value, kKnown)) : "unparsed";
}

std::string snapshot_from_text(std::string_view text) {
  SnapshotReading reading;
  if (!json::read_text(text, reading, kHeaderOptions)) return "unparsed";
  EXPECT_TRUE(reading.is_complete());
  return describe(project_dom_snapshot(reading, kKnown));
}

testing::SpareThreads& snapshot_threads() {
  static testing::SpareThreads threads(3);
  return threads;
}

// The value's arrays of `min_apart_bytes` or more read apart on other threads, cut into ranges about every
// `range_bytes`, as the text arrives in pieces. An array that holds an element so long is read with the rest.
bool read_apart(std::string_view text, json::ValueSink& sink, std::size_t piece, std::size_t min_apart_bytes,
                std::size_t range_bytes) {
  json::ParseOptions options = kHeaderOptions;
  options.diverted_to = &sink;
  options.spare_threads = &snapshot_threads();
  options.min_apart_bytes = min_apart_bytes;
  options.apart_range_bytes = range_bytes;
  testing::ArrivingPieces pieces(text, piece);
  return json::parse_noting_names(pieces, options).has_value();
}

std::string snapshot_from_text_apart(std::string_view text, std::size_t piece, std::size_t min_apart_bytes,
                                     std::size_t range_bytes = json::kApartRangeBytes) {
  SnapshotReading reading;
  if (!read_apart(text, reading, piece, min_apart_bytes, range_bytes)) return "unparsed";
  EXPECT_TRUE(reading.is_complete());
  return describe(project_dom_snapshot(reading, kKnown));
}

std::string tree_from_tree(std::string_view text) {
  const auto value = json::parse(text, kHeaderOptions);
  return value ? describe(project_ax_tree(*value, kLive)) : "unparsed";
}

std::string tree_from_text(std::string_view text) {
  AxReading reading;
  if (!json::read_text(text, reading, kHeaderOptions)) return "unparsed";
  EXPECT_TRUE(reading.is_complete());
  return describe(project_ax_tree(reading, kLive));
}

// No node of the hand-made tree is as long as this, and its "nodes" are longer.
constexpr std::size_t kTreeApartBytes = 512;

std::string tree_from_text_apart(std::string_view text, std::size_t piece, std::size_t range_bytes,
                                 std::size_t min_apart_bytes = kTreeApartBytes) {
  AxReading reading;
  if (!read_apart(text, reading, piece, min_apart_bytes, range_bytes)) return "unparsed";
  EXPECT_TRUE(reading.is_complete());
  return describe(project_ax_tree(reading, kLive));
}

// A small page with a polite region, a decoration and the rarer columns.
constexpr std::string_view kHandMade = R"json({"documents":[{"scrollOffsetX":0,"scrollOffsetY":12.5,
  "nodes":{"parentIndex":[-1,0,1,2,0,4,0,6,0],"nodeType":[9,1,1,3,1,3,1,1,1],"nodeName":[0,1,2,3,4,3,5,4,6],
    "nodeValue":[-1,-1,-1,7,-1,8,-1,-1,-1],"backendNodeId":[1,2,5,6,7,9,10,12,-4],
    "attributes":[[],[],[9,10],[],[11,12,13,14],[],[15,16],[11,12,17,18,19,-1],[20,21]],
    "isClickable":{"index":[6]},"pseudoType":{"index":[8],"value":[22]},
    "textValue":{"index":[6,"x"],"value":[7,-1,99]},"inputChecked":{"index":[6,[1,{"a":2}]]},
    "contentDocumentIndex":{"index":[8],"value":[1,"two",null]}},
  "layout":{"nodeIndex":[1,2,3,4,6,7],"styles":[[],[],[],[23,23,23,23,24,23,23,23,23,23,23,23,23,23,23,25],
    [23],[23,23,23,23,24,23,23,23,23,23,23,23,23,23,23,25]],
    "bounds":[[0,0,1,1],[0,0,1.5,1],[0,0,1,1],[1,2,3,4],[-0.0,0,1e2,1],[0,0,0,0]],"paintOrders":[0,1,2,3,4,5],
    "stackingContexts":{"index":[0,3,"x",[1,[2]],{"a":1},1.5,null,true,18446744073709551615]}},
  "textBoxes":{"layoutIndex":[2,1,-1,"z"],"bounds":[[0,0,1,1],[1,1,2,2]],"start":[0,1,2],"length":[1,[],{}]}}],
 "strings":["#document","HTML","SPAN","#text","DIV","BUTTON","INPUT","10:00","x\"y\u00e9\ud83d\ude00","aria-live",
   "Polite","aria-hidden","true","style","transform: rotate(3deg); opacity:.5","class","b","id","k","title",
   "type","checkbox","::before","none","auto","matrix(1, 0, 0, 1, 0, 0)"]})json";

// A textual change to a base answer.
struct Change {
  std::string_view label;
  std::string_view from;  // the first occurrence is replaced; empty for none
  std::string_view to;
  std::string_view expected;
};

std::string changed(std::string_view base, const Change& change) {
  std::string text(base);
  if (change.from.empty()) return text;
  if (change.from == "^") return fmt::format("{}{}]", change.to, text);
  const std::size_t at = text.find(change.from);
  if (at == std::string::npos) throw std::invalid_argument(std::string(change.label));
  return text.replace(at, change.from.size(), change.to);
}

const Change kSnapshotChanges[] = {
    {"as recorded", "", "", "3a421450c3176ab7"},
    {"strings twice", R"("strings":[)", R"("strings":[],"strings":[)", "3a421450c3176ab7"},
    {"documents twice", R"("documents":[)", R"("documents":7,"documents":[)", "3a421450c3176ab7"},
    {"a column twice", R"("nodeType":[)", R"("nodeType":[1],"nodeType":[)", "3a421450c3176ab7"},
    {"a column twice, the last short", R"("nodeType":[9,1,1,3,1,3,1,1,1])",
     R"("nodeType":[9,1,1,3,1,3,1,1,1],"nodeType":[9])", "node-columns"},
    {"nodes twice", R"("nodes":{)", R"("nodes":{"parentIndex":5},"nodes":{)", "3a421450c3176ab7"},
    {"layout twice", R"("layout":{)", R"("layout":[],"layout":{)", "3a421450c3176ab7"},
    {"not an object", "^", "[", "snapshot-envelope"},
    {"strings not an array", R"x(0, 0)"]})x", R"x(0, 0)"],"strings":{"s":1}})x", "snapshot-envelope"},
    {"no documents", R"("documents":[{)", R"("documents":[],"x":[{)", "snapshot-envelope"},
    {"a document not an object", R"("documents":[{)", R"("documents":[5,{)", "document-envelope"},
    {"a string offset", R"("scrollOffsetY":12.5)", R"("scrollOffsetY":"12.5")", "document-envelope"},
    {"an integer offset", R"("scrollOffsetY":12.5)", R"("scrollOffsetY":-12)", "fc2b13fc76f3f375"},
    {"nodes not an object", R"("nodes":{)", R"("nodes":[],"n":{)", "document-envelope"},
    {"a missing column", R"("nodeValue":)", R"("nodeValue_":)", "node-columns"},
    {"no attributes", R"("attributes":)", R"("attributes_":)", "node-attribute-column"},
    {"attributes not an array", R"("attributes":[)", R"("attributes":{},"a":[)", "node-attribute-column"},
    {"a float node type", R"("nodeType":[9,)", R"("nodeType":[9.0,)", "node-columns"},
    {"a negative node type", R"("nodeType":[9,)", R"("nodeType":[-9,)", "node-columns"},
    {"a huge node type", R"("nodeType":[9,)", R"("nodeType":[18446744073709551615,)", "afb58c823c6f49b4"},
    {"a huge backend id", R"("backendNodeId":[1,)", R"("backendNodeId":[9223372036854775808,)", "node-columns"},
    {"a nested backend id", R"("backendNodeId":[1,)", R"("backendNodeId":[[1],)", "node-columns"},
    {"a name that is no string", R"("nodeName":[0,)", R"("nodeName":[26,)", "node-columns"},
    {"a name beyond the strings", R"("nodeName":[0,)", R"("nodeName":[99,)", "node-columns"},
    {"a value of -2", R"("nodeValue":[-1,)", R"("nodeValue":[-2,)", "node-columns"},
    {"an attribute row not an array", R"("attributes":[[],[],)", R"("attributes":[[],{},)", "node-attribute-row"},
    {"an odd attribute row", R"([9,10])", R"([9,10,11])", "node-attribute-arity"},
    {"an attribute name of -1", R"([9,10])", R"([-1,10])", "node-attribute-name-index"},
    {"an attribute value of -1", R"([9,10])", R"([9,-1])", "0ee1af931bbdbe2d"},
    {"an attribute value of 1.0", R"([9,10])", R"([9,1.0])", "node-attribute-value-index"},
    {"a later parent", R"("parentIndex":[-1,0,1,2)", R"("parentIndex":[-1,0,3,2)", "node-relations"},
    {"a second root", R"("parentIndex":[-1,0,1,2,0)", R"("parentIndex":[-1,0,1,2,-1)", "aa9c161a5c1bdcb7"},
    {"a rare index beyond the nodes", R"("isClickable":{"index":[6]})", R"("isClickable":{"index":[9]})",
     "node-relations"},
    {"a rare column without an index", R"("isClickable":{"index":[6]})", R"("isClickable":null)", "node-relations"},
    {"an unchecked column of null", R"("textValue":{)", R"("textValue":null,"x":{)", "217aa166b2657cf1"},
    {"an unchecked column of a number", R"("inputChecked":{)", R"("inputChecked":3,"x":{)", "b537f386a8dace2b"},
    {"no layout", R"("layout":{)", R"("layout_":{)", "document-envelope"},
    {"a layout row beyond the nodes", R"("nodeIndex":[1,)", R"("nodeIndex":[9,)", "layout-columns"},
    {"a style that is no string", R"([23],)", R"([26],)", "layout-columns"},
    {"infinite bounds", R"([1,2,3,4])", R"([1,2,3,1e999])", "unparsed"},
    {"short bounds", R"([1,2,3,4])", R"([1,2,3])", "layout-columns"},
    {"bounds that are no numbers", R"([1,2,3,4])", R"([1,2,3,"4"])", "layout-columns"},
    {"a negative paint order", R"("paintOrders":[0,)", R"("paintOrders":[-1,)", "layout-columns"},
    {"no paint orders", R"("paintOrders":[0,1,2,3,4,5],)", "", "abff3aabbd44e140"},
    {"no stacking contexts", R"("stackingContexts":{"index":)", R"("stackingContexts":{"index_":)", "aed3098cef7771fb"},
    {"no text boxes", R"("textBoxes":)", R"("textBoxes_":)", "7fe317d41aaaf1da"},
    {"text boxes not an object", R"("textBoxes":{)", R"("textBoxes":[],"t":{)", "7fe317d41aaaf1da"},
    {"an escaped name", R"("aria-live")", R"("aria-\u006cive")", "3a421450c3176ab7"},
    {"an escaped column name", R"("nodeType":[)", R"("nodeType":[1],"node\u0054ype":[)", "3a421450c3176ab7"},
    {"brackets and quotes in a string", R"("10:00")", R"("[\"]}{,\\")", "fd7fa725579d097f"},
    {"a lone surrogate", R"("10:00")", R"("10:\ud800")", "a83fbf7ebb30a90b"},
    {"broken text", R"("strings":[)", R"("strings":[,)", "unparsed"},
    {"a listener on the decoration", R"("backendNodeId":[1,2,5,6,7,9,10,12,-4])",
     R"("backendNodeId":[1,2,5,6,7,9,10,41,-4])", "67e9a2ef2d8134c2"},
    {"no registered animation", R"(,12,-4])", R"(,13,-4])", "18fd67ce6358efae"},
};

TEST(ProjectionReading, SnapshotsReadAsRecorded) {
  for (const Change& change : kSnapshotChanges) {
    const std::string text = changed(kHandMade, change);
    EXPECT_EQ(snapshot_from_tree(text), change.expected) << change.label;
    EXPECT_EQ(snapshot_from_text(text), change.expected) << change.label;
    // Rows are read apart with their column from 64 bytes on; columns are cut into ranges of a few elements.
    for (const auto [piece, min_apart_bytes, range_bytes] :
         {std::tuple{5, 1, 1}, {1000, 64, 8}, {1000, 64, json::kApartRangeBytes}}) {
      EXPECT_EQ(snapshot_from_text_apart(text, piece, min_apart_bytes, range_bytes), change.expected)
          << change.label << " in pieces of " << piece << " and ranges of " << range_bytes;
    }
  }
  const std::string real = json::to_string(*recorded("initial")["snapshot"].get());
  EXPECT_EQ(snapshot_from_tree(real), "18e2143f27d1ed72");
  EXPECT_EQ(snapshot_from_text(real), "18e2143f27d1ed72");
  const std::size_t jobs = snapshot_threads().handed_over();
  EXPECT_EQ(snapshot_from_text_apart(real, 4096, 64), "18e2143f27d1ed72");
  const std::size_t whole_columns = snapshot_threads().handed_over() - jobs;
  EXPECT_EQ(snapshot_from_text_apart(real, 4096, 64, 16), "18e2143f27d1ed72");
  // The columns were cut, and each range went to the threads.
  EXPECT_GT(snapshot_threads().handed_over() - jobs - whole_columns, 2 * whole_columns);
}

// The room for a column read apart is made from the counts of its text: a row that holds many cells, among many rows
// that hold none, makes no room for as many cells in every row, which a text made so could have repeat in every range.
TEST(ProjectionReading, AColumnReadApartTakesRoomForTheCellsItHas) {
  std::string styles = "[";
  for (int block = 0; block < 40; ++block) {
    styles += "[" + fmt::format("{}", fmt::join(std::vector<int>(100, 0), ",")) + "],";
    for (int row = 0; row < 1000; ++row) styles += "[],";
  }
  styles.back() = ']';
  const std::string text = R"({"documents":[{"layout":{"styles":)" + styles + "}}],\"strings\":[]}";
  for (const std::size_t range_bytes : {std::size_t{4096}, std::numeric_limits<std::size_t>::max()}) {
    SnapshotReading reading;
    const std::size_t jobs = snapshot_threads().handed_over();
    ASSERT_TRUE(read_apart(text, reading, text.size(), 1024, range_bytes)) << range_bytes;
    EXPECT_GT(snapshot_threads().handed_over(), jobs);
    const RowColumn& column = reading.documents.at(0).layout.styles;
    EXPECT_EQ(column.rows.size(), 40u * 1001);
    EXPECT_EQ(column.cell_count(), 40u * 100);
    std::size_t room = 0;
    for (const std::vector<Cell>& run : column.runs) room += run.capacity();
    EXPECT_LE(room, 2 * column.cell_count()) << "in ranges of " << range_bytes;
    // The cells of each range stay where its reading put them, and every row still reads its own.
    EXPECT_EQ(column.runs.size() > 1, range_bytes == 4096);
    for (std::size_t row = 0; row < column.rows.size(); ++row) {
      ASSERT_EQ(column.row(row).size(), row % 1001 == 0 ? 100u : 0u) << row;
    }
  }
}

// A page of many elements whose rows of styles are all different at first, and then repeat: the rows of the first
// part, and of the part beyond what the readers keep of distinct rows. Some of the later rows have a style that is no
// string, whose index is given.
std::string many_styled_rows(std::optional<std::size_t> not_a_string = std::nullopt) {
  constexpr std::size_t kDistinct = 5'000;
  constexpr std::size_t kRows = 6'000;
  std::vector<std::string> strings = {R"("#document")", R"("DIV")"};
  for (std::size_t index = 0; index < kDistinct; ++index) strings.push_back(fmt::format(R"("s{}")", index));
  std::vector<std::string> parents = {"-1"}, types = {"9"}, names = {"0"}, values = {"-1"}, ids = {"1"};
  std::vector<std::string> attributes = {"[]"}, nodes, styles, bounds;
  for (std::size_t row = 0; row < kRows; ++row) {
    parents.push_back("0");
    types.push_back("1");
    names.push_back("1");
    values.push_back("-1");
    ids.push_back(std::to_string(row + 2));
    attributes.push_back("[]");
    nodes.push_back(std::to_string(row + 1));
    const std::size_t distinct = row < kDistinct ? row : (row + 4'500) % kDistinct;
    std::vector<std::size_t> cells(kComputedStyles.size(), 2 + (distinct * 7) % kDistinct);
    cells.front() = 2 + distinct % 100;
    styles.push_back(row == not_a_string ? fmt::format("[{},99999]", fmt::join(cells, ","))
                                         : fmt::format("[{}]", fmt::join(cells, ",")));
    bounds.push_back(fmt::format("[0,{},10,10]", row));
  }
  return fmt::format(
      R"({{"documents":[{{"scrollOffsetX":0,"scrollOffsetY":0,"nodes":{{"parentIndex":[{}],"nodeType":[{}],)"
      R"("nodeName":[{}],"nodeValue":[{}],"backendNodeId":[{}],"attributes":[{}]}},)"
      R"("layout":{{"nodeIndex":[{}],"styles":[{}],"bounds":[{}]}}}}],"strings":[{}]}})",
      fmt::join(parents, ","), fmt::join(types, ","), fmt::join(names, ","), fmt::join(values, ","),
      fmt::join(ids, ","), fmt::join(attributes, ","), fmt::join(nodes, ","), fmt::join(styles, ","),
      fmt::join(bounds, ","), fmt::join(strings, ","));
}

TEST(ProjectionReading, RowsOfStylesThatRepeatReadAsRecorded) {
  const std::string text = many_styled_rows();
  EXPECT_EQ(snapshot_from_tree(text), "79d482a856272034");
  EXPECT_EQ(snapshot_from_text(text), "79d482a856272034");
  EXPECT_EQ(snapshot_from_text_apart(text, 4096, 64), "79d482a856272034");
  // A row that is checked after many others were, in the part that repeats and in the one beyond.
  for (const std::size_t row : {1, 4'999, 5'001, 5'999}) {
    EXPECT_EQ(snapshot_from_text(many_styled_rows(row)), "layout-columns") << row;
  }
}

constexpr std::string_view kHandMadeTree = R"json({"nodes":[
  {"nodeId":"3","parentId":"2","ignored":false,"backendDOMNodeId":6,"role":{"type":"role","value":"StaticText"},
   "name":{"type":"computedString","value":"10:00","relatedNodes":[{"backendDOMNodeId":6,"text":"x"},5,{"idref":"a"}]},
   "childIds":["4"]},
  {"nodeId":"1","ignored":false,"backendDOMNodeId":1,"role":{"type":"role","value":"RootWebArea"},
   "name":{"type":"computedString","value":"Shop"},"properties":[{"name":"focusable","value":{"type":"boolean","value":true}},
   7,{"value":{"type":"tristate","value":"mixed"}},{"name":"level","value":{"type":"integer","value":[1,{"a":2},2.5]}}],
   "childIds":["2","5"]},
  {"nodeId":"2","parentId":"1","ignored":false,"backendDOMNodeId":5,"role":{"type":"role","value":"generic"},
   "description":{"type":"computedString","value":"live"},"childIds":["3"]},
  {"nodeId":"4","parentId":"3","ignored":true,"backendDOMNodeId":9.0,"role":{"type":"role","value":"InlineTextBox"},
   "value":{"type":"string","value":"x\"y\u00e9"}},
  {"nodeId":"5","parentId":"1","ignored":false,"backendDOMNodeId":"7","role":{"value":"button"},
   "name":{"value":null},"value":5,"properties":{"name":"x"},"childIds":7}
]})json";

const Change kTreeChanges[] = {
    {"as recorded", "", "", "01f51d974e2e2330"},
    {"no nodes", R"("nodes":[)", R"("nodes_":[)", "rejected"},
    {"nodes not an array", R"("nodes":[)", R"("nodes":{},"n":[)", "rejected"},
    {"nodes twice", R"("nodes":[)", R"("nodes":5,"nodes":[)", "01f51d974e2e2330"},
    {"not an object", "^", "[", "rejected"},
    {"a node not an object", R"("nodes":[)", R"("nodes":[7,)", "rejected"},
    {"a node without ignored", R"("nodeId":"5","parentId":"1","ignored":false,)", R"("nodeId":"5","parentId":"1",)",
     "rejected"},
    {"a numeric node id", R"("nodeId":"5")", R"("nodeId":5)", "rejected"},
    {"a node id given twice", R"("nodeId":"5")", R"("nodeId":"5","nodeId":6)", "rejected"},
    {"a name given twice", R"("name":{"value":null})", R"("name":{"value":null},"name":{"value":"b"})",
     "c0bae894a9c7f756"},
    {"the parent given twice", R"("nodeId":"2","parentId":"1")", R"("nodeId":"2","parentId":"1","parentId":"x")",
     "01f51d974e2e2330"},
    {"a repeated node id", R"("nodeId":"4")", R"("nodeId":"2")", "01f51d974e2e2330"},
    {"a numeric parent", R"("parentId":"3")", R"("parentId":3)", "44a2b0c3db9ff5b9"},
    {"a cycle", R"("nodeId":"1","ignored")", R"("nodeId":"1","parentId":"4","ignored")", "75e3df1f0afdfd27"},
    {"a live id that is no integer", R"("backendDOMNodeId":5,)", R"("backendDOMNodeId":5.0,)", "995a378378b56c86"},
    {"a huge id", R"("backendDOMNodeId":1,)", R"("backendDOMNodeId":18446744073709551615,)", "bf36f7fe0d6aefb8"},
    {"a negative id", R"("backendDOMNodeId":1,)", R"("backendDOMNodeId":-1,)", "bf36f7fe0d6aefb8"},
    {"an escaped role", R"("StaticText")", R"("Static\u0054ext")", "01f51d974e2e2330"},
    {"broken text", R"("nodes":[)", R"("nodes":[,)", "unparsed"},
    {"no comma between nodes", R"("childIds":["4"]},)", R"("childIds":["4"]} )", "unparsed"},
    {"two commas between nodes", R"("childIds":["4"]},)", R"("childIds":["4"]},,)", "unparsed"},
    {"a trailing comma", R"(,"childIds":7})", R"(,"childIds":7},)", "unparsed"},
    {"white space around nodes", R"("childIds":["4"]},)", "\"childIds\":[\"4\"]}\n ,\t", "01f51d974e2e2330"},
    {"a node that is an array", R"("nodes":[)", R"("nodes":[[{"nodeId":"9"}],)", "rejected"},
};

TEST(ProjectionReading, TreesReadAsRecorded) {
  const std::size_t table_jobs = snapshot_threads().handed_over();
  for (const Change& change : kTreeChanges) {
    const std::string text = changed(kHandMadeTree, change);
    EXPECT_EQ(tree_from_tree(text), change.expected) << change.label;
    EXPECT_EQ(tree_from_text(text), change.expected) << change.label;
    // A run of one node each, of a few, and the whole array as one.
    constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();
    for (const auto [piece, range_bytes] : {std::pair<std::size_t, std::size_t>{5, 1}, {64, 300}, {1000, kWhole}}) {
      EXPECT_EQ(tree_from_text_apart(text, piece, range_bytes), change.expected)
          << change.label << " in pieces of " << piece << ", runs of " << range_bytes;
      // A tree that is only checked is refused where one that is read would not parse.
      AxTreeCheck check;
      EXPECT_EQ(read_apart(text, check, piece, kTreeApartBytes, range_bytes), change.expected != "unparsed")
          << change.label << " checked in pieces of " << piece << ", runs of " << range_bytes;
    }
  }
  // The runs went to the threads: at least those of one node each, of every text that parses.
  EXPECT_GT(snapshot_threads().handed_over() - table_jobs, 3 * std::size(kTreeChanges));
  const std::string real = json::to_string(*recorded("initial")["accessibility"].get());
  EXPECT_EQ(tree_from_tree(real), "f20ec9f978c6b46d");
  EXPECT_EQ(tree_from_text(real), "f20ec9f978c6b46d");
  const std::size_t jobs = snapshot_threads().handed_over();
  EXPECT_EQ(tree_from_text_apart(real, 4096, 512, 1024), "f20ec9f978c6b46d");
  // The nodes were cut into runs, and each went to the threads.
  EXPECT_GT(snapshot_threads().handed_over() - jobs, 2u);
}

// A tree too long for one run: read with the rest of its answer, its nodes go into runs one after another, and the
// digests are those of the tree built whole and of the tree read apart.
TEST(ProjectionReading, ALongTreeReadWithItsAnswerIsCutIntoRuns) {
  const std::size_t count = 2 * kAxNodesPerRun + 1;
  std::vector<std::string> nodes{R"({"nodeId":"1","ignored":false,"backendDOMNodeId":1,)"
                                 R"("role":{"type":"role","value":"RootWebArea"},"childIds":[]})"};
  for (std::size_t id = 2; id <= count; ++id) {
    nodes.push_back(fmt::format(R"({{"nodeId":"{0}","parentId":"1","ignored":{1},"backendDOMNodeId":{0},)"
                                R"("role":{{"type":"role","value":"button"}},)"
                                R"("name":{{"type":"computedString","value":"Row \"{0}\""}}}})",
                                id, id % 3 == 0 ? "true" : "false"));
  }
  const std::string text = fmt::format(R"({{"nodes":[{}]}})", fmt::join(nodes, ","));
  AxReading reading;
  ASSERT_TRUE(json::read_text(text, reading, kHeaderOptions));
  EXPECT_EQ(reading.runs.size(), 3u);
  const std::string built = tree_from_tree(text);
  EXPECT_NE(built, "rejected");
  EXPECT_EQ(describe(project_ax_tree(reading, kLive)), built);
  EXPECT_EQ(tree_from_text_apart(text, 64 * 1024, 16 * 1024), built);
}

// One node of a tree whose digests are worked out here from the encoding itself, not by the reading.
struct PlainNode {
  std::string role_type;
  std::string role;
  std::optional<std::string> name;
  std::optional<std::string> description;
  bool focusable = false;
};

// An accessibility value {"type", "value"} after its key, as the digests take it, or absence.
void feed_value(DigestStream& stream, std::string_view key, const std::optional<std::string>& type,
                const std::optional<std::string>& value) {
  stream.text(key);
  if (!type) {
    stream.byte(0);
    return;
  }
  stream.byte(1).text(*type).value(json::Value(*value)).u64(0);
}

AxProjection plain_projection(const std::vector<PlainNode>& nodes) {
  DigestStream structure("ax-tree");
  DigestStream properties("ax-properties");
  structure.u64(nodes.size());
  properties.u64(nodes.size());
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const PlainNode& node = nodes[index];
    structure.byte(0).text("backendDOMNodeId").value(json::Value(std::int64_t(100 + index)));
    feed_value(structure, "role", node.role_type, node.role);
    structure.u64(0);
    const std::optional<std::string> computed =
        node.name || node.description ? std::optional<std::string>("computedString") : std::nullopt;
    feed_value(properties, "name", node.name ? computed : std::nullopt, node.name);
    feed_value(properties, "description", node.description ? computed : std::nullopt, node.description);
    feed_value(properties, "value", std::nullopt, std::nullopt);
    if (node.focusable) {
      properties.u64(1).text("focusable").text("focusable").byte(1).text("boolean").value(json::Value(true)).u64(0);
    } else {
      properties.u64(0);
    }
  }
  return {structure.finish(), properties.finish()};
}

std::string plain_tree_text(const std::vector<PlainNode>& nodes) {
  std::vector<std::string> texts;
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const PlainNode& node = nodes[index];
    std::string text = fmt::format(R"({{"nodeId":"{}","ignored":false,"backendDOMNodeId":{},)", index + 1, 100 + index);
    text += fmt::format(R"("role":{{"type":"{}","value":"{}"}},)", node.role_type, node.role);
    // Now and then a name given twice, which counts by the last.
    if (node.name && index % 17 == 0) {
      text += fmt::format(R"("name":{{"type":"computedString","value":"{0}x"}},)", *node.name);
    }
    if (node.name) text += fmt::format(R"("name":{{"type":"computedString","value":"{}"}},)", *node.name);
    if (node.description) {
      text += fmt::format(R"("description":{{"type":"computedString","value":"{}"}},)", *node.description);
    }
    text += node.focusable ? R"("properties":[{"name":"focusable","value":{"type":"boolean","value":true}}]})"
                           : R"("properties":[]})";
    texts.push_back(std::move(text));
  }
  return fmt::format(R"({{"nodes":[{}]}})", fmt::join(texts, ","));
}

// The nodes of a large table repeat their roles, their cells' names in their texts, and their empty properties: each
// run keeps one copy of what its nodes repeat, and the digests are those of every node's own values.
TEST(ProjectionReading, WhatATreesNodesRepeatIsKeptOnce) {
  const std::array<std::pair<std::string, std::string>, 4> kRoles = {
      {{"role", "cell"}, {"internalRole", "StaticText"}, {"internalRole", "InlineTextBox"}, {"role", "row"}}};
  std::vector<PlainNode> nodes;
  std::size_t copied_bytes = 0;
  for (std::size_t index = 0; nodes.size() < 2 * kAxNodesPerRun + 7; ++index) {
    // Names of one length that differ in their last digits, each given to two nodes in a row, now and then one met
    // long before, beyond what is remembered; and a description that is the name before it.
    const auto& [role_type, role] = kRoles[index % 3 == 2 && index % 7 == 0 ? 3 : index % 3];
    PlainNode node{.role_type = role_type, .role = role};
    if (index % 4 != 3) node.name = fmt::format("Quote {:05} ·····", index % 11 == 10 ? index - 10 : index / 2);
    if (index % 9 == 0 && index > 0) node.description = nodes.back().name;
    node.focusable = index % 13 == 0;
    copied_bytes += fmt::format("{}", index + 1).size() + 9 + (1 + 8 + role_type.size() + 1 + 8 + role.size() + 8) +
                    (node.name ? 1 + 8 + 14 + 1 + 8 + node.name->size() + 8 : 0) + 8;
    nodes.push_back(std::move(node));
  }
  const std::string text = plain_tree_text(nodes);
  const AxProjection expected = plain_projection(nodes);

  AxReading reading;
  ASSERT_TRUE(json::read_text(text, reading, kHeaderOptions));
  ASSERT_EQ(reading.runs.size(), 3u);
  EXPECT_EQ(project_ax_tree(reading, {}), expected);
  std::size_t kept_bytes = 0;
  for (const auto& run : reading.runs) kept_bytes += run->buffer.size();
  EXPECT_LT(kept_bytes, copied_bytes / 2);

  AxReading apart;
  ASSERT_TRUE(read_apart(text, apart, 64 * 1024, kTreeApartBytes, 16 * 1024));
  EXPECT_EQ(project_ax_tree(apart, {}), expected);
}

}  // namespace
}  // namespace galvertine::page_settle
