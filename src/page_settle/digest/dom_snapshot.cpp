/*
 * Checks the answer of a DOM snapshot and reduces it to six SHA-256 digests and two sets of
 * backend node ids. Each document's nodes and layout are read as separate halves, joined, and
 * searched for live text and decorations; the resulting CheckedSnapshot is then hashed once for
 * each stream, with a DocumentHasher for each document. What live text and moving decorations
 * would change is left out of the streams or replaced by a marker, while motion and scroll offsets
 * get digests of their own. The order of the calls on a stream is part of its digest, so moving
 * one changes the result for the same page.
 */
#include "page_settle/digest/dom_snapshot.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "base/text.h"
#include "page_settle/digest/inline_style.h"
#include "page_settle/digest/snapshot_document.h"
#include "page_settle/digest/volatile_markers.h"

namespace galvertine::page_settle {
namespace {

// Precedes an item that may be left out.
constexpr std::uint8_t kOmitted = 0x00;
constexpr std::uint8_t kIncluded = 0x01;

// The comparison minds case: only these upper-case spellings match.
bool holds_unrendered_text(std::string_view node_name) {
  return node_name == "STYLE" || node_name == "SCRIPT" || node_name == "NOSCRIPT" || node_name == "TEMPLATE";
}

bool is_style_attribute(std::string_view name) {
  return base::equals_ignoring_ascii_case(name, "style");
}

// Whether the attribute's value is part of the page's state. Of any other, only its presence is.
bool is_property_attribute(std::string_view name) {
  // The views point at string literals, which live as long as the program, so the set can be kept
  // between calls.
  static const std::unordered_set<std::string_view> kNames = {
      "role",     "open",     "type",     "inert",    "value",    "hidden",       "checked",         "disabled",
      "selected", "readonly", "required", "tabindex", "multiple", "autocomplete", "contenteditable",
  };
  return name.starts_with("aria-") || is_style_attribute(name) || base::equals_ignoring_ascii_case(name, "class") ||
         kNames.contains(name);
}

// The rows of styles make most of the bytes of the styles' stream: each distinct row is encoded once.
class StyleRowEncodings {
 public:
  // Runs `encode` only when the row is not kept yet. The keys are spans that own nothing, so the
  // cells must outlive this object. The view returned holds only until the next call, which may
  // move the map's strings or overwrite the scratch, so the caller feeds it at once.
  template <class Encode>
  std::string_view find_or_encode(std::span<const Cell> styles, bool decoration, Encode encode) {
    // The same cells encode differently for a decoration, whose motion styles become markers, so
    // one map for both would return the wrong bytes.
    auto& rows = decoration ? decoration_rows_ : rows_;
    if (const auto found = rows.find(styles); found != rows.end()) return found->second;
    // Once kMaxKeptRows rows are kept, a new one is encoded into the scratch and forgotten: the
    // bytes are the same, but a repeat is encoded again. The scratch must be emptied first, since
    // the writer appends.
    std::string& bytes = rows.size() < kMaxKeptRows ? rows[styles] : (scratch_.clear(), scratch_);
    CanonicalWriter writer(bytes);
    encode(writer);
    return bytes;
  }

 private:
  using Rows = boost::unordered_flat_map<std::span<const Cell>, std::string, CellRowHash, CellRowEqual>;
  Rows rows_;
  Rows decoration_rows_;  // whose motion styles are left out
  std::string scratch_;
};

// Feeds one document to the digest streams.
class DocumentHasher {
 public:
  // Keeps references only, so the document, the answer that its source points into and the
  // volatility must outlive the hasher. `volatility` is indexed by node and needs an entry for
  // each.
  DocumentHasher(const SnapshotDocument& document, std::span<const Volatility> volatility)
      : document_(document), columns_(document.source->nodes), volatility_(volatility) {}

  void hash_tree(DigestStream& dom) const {
    // A node without a parent feeds -1, converted, which is no node's index.
    hash_column(dom, "parentIndex", [&](std::size_t node) { dom.number(nodes()[node].parent.value_or(-1)); });
    hash_column(dom, "nodeType", [&](std::size_t node) { dom.number(nodes()[node].type); });
    hash_column(dom, "nodeName", [&](std::size_t node) { dom.text(nodes()[node].name); });
    hash_column(dom, "backendNodeId", [&](std::size_t node) {
      // A live region may replace its text node with a new one, which gets a new id; the marker
      // keeps that out of the digest. Live nodes that are not text still feed their id.
      is_live(node) && nodes()[node].is_text() ? dom.text(kLiveTextNodeMarker) : dom.u64(nodes()[node].backend_id);
    });
    hash_rare_flags(dom, "isClickable");
    hash_rare_strings(dom, "pseudoType");
    hash_rare_strings(dom, "shadowRootType");
    hash_rare_numbers(dom, "contentDocumentIndex");
    dom.u64(nodes().size());
    for (const SnapshotNode& node : nodes()) {
      // Names alone go here, so a changed value leaves this stream as it was; hash_properties()
      // feeds the values that matter.
      dom.u64(node.attributes.size());
      for (const SnapshotAttribute& attribute : node.attributes) dom.text(attribute.name);
    }
  }

  void hash_properties(DigestStream& property) const {
    hash_column(property, "nodeValue", [&](std::size_t node) { hash_node_value(property, node); });
    hash_rare_strings(property, "textValue");
    hash_rare_strings(property, "inputValue");
    hash_rare_flags(property, "inputChecked");
    hash_rare_flags(property, "optionSelected");
    property.u64(nodes().size());
    for (std::size_t node = 0; node < nodes().size(); ++node) hash_property_attributes(property, node);
  }

  void hash_styles(DigestStream& css) const {
    css.text("nodeIndex").u64(rows().size());
    for (const LayoutRow& row : rows()) css.number(row.node);
    css.text("styles").u64(rows().size());
    // Lives for one document, since its keys point into that document's cells.
    StyleRowEncodings encodings;
    for (const LayoutRow& row : rows()) {
      const bool decoration = is_decoration(row.node);
      css.encoded(encodings.find_or_encode(row.styles, decoration,
                                           [&](CanonicalWriter& writer) { write_style_row(writer, row, decoration); }));
    }

    const EncodedColumn& contexts = document_.source->layout.stacking_contexts;
    // The count must be of the entries that follow, not of the whole column: of the entries 3, 5
    // and 9 with row 5 live, it feeds 2 and then the encodings of 3 and 9.
    css.text("stackingContexts").u64(count_steady_rows(contexts));
    for (std::size_t entry = 0; entry < contexts.size(); ++entry) {
      if (!names_live_row(contexts.heads[entry])) css.encoded(contexts.encoding(entry));
    }
  }

  void hash_layout(DigestStream& layout) const {
    layout.text("bounds").u64(rows().size());
    for (const LayoutRow& row : rows()) {
      // A live row still takes its place, as a single 0 byte, because the count above includes it
      // and the rows after it must not seem to move up. Other rows feed 1 and then their numbers.
      is_live(row.node) ? layout.byte(kOmitted) : hash_numbers(layout.byte(kIncluded), row.bounds);
    }
    const std::vector<Cell>& paint_orders = document_.source->layout.paint_orders.cells;
    layout.text("paintOrders").u64(paint_orders.size());
    // The paint orders run beside the layout's rows, so this column must not be longer than
    // rows().
    for (std::size_t row = 0; row < paint_orders.size(); ++row) {
      is_live(rows()[row].node) ? layout.byte(kOmitted) : layout.byte(kIncluded).number(paint_orders[row].bits);
    }
    hash_text_boxes(layout);
  }

  // The values of the motion properties of decorations, which the styles leave out.
  void hash_motion(DigestStream& animation) const {
    // Counts the decorated nodes, not the rows that follow: a decoration without a layout row is
    // counted but feeds no row.
    animation.u64(std::ranges::count(volatility_, Volatility::Decoration));
    for (const LayoutRow& row : rows()) {
      if (is_decoration(row.node)) hash_motion_row(animation, row);
    }
  }

  void hash_viewport(DigestStream& viewport) const {
    // A missing offset has bits of 0 and so feeds the same as the integer 0.
    viewport.text("scrollOffsetX").number(document_.source->scroll_offset_x.bits);
    viewport.text("scrollOffsetY").number(document_.source->scroll_offset_y.bits);
  }

 private:
  const std::vector<SnapshotNode>& nodes() const { return document_.nodes; }
  const std::vector<LayoutRow>& rows() const { return document_.layout; }
  bool is_live(std::size_t node) const { return volatility_[node] == Volatility::LiveText; }
  bool is_decoration(std::size_t node) const { return volatility_[node] == Volatility::Decoration; }

  // An entry that is no unsigned integer, or lies beyond the layout, names no live row. It
  // therefore counts as steady and is hashed rather than dropped.
  bool names_live_row(Cell row_index) const {
    const auto row = row_index.uint64();
    return row && *row < rows().size() && is_live(rows()[*row].node);
  }

  // Uses the same test as the loops that skip live rows, so that the count fed always fits the
  // entries after it.
  std::size_t count_steady_rows(const EncodedColumn& row_indices) const {
    return std::ranges::count_if(row_indices.heads, [this](Cell row) { return !names_live_row(row); });
  }

  // Numbers that the reading checked, as value() feeds them.
  static DigestStream& hash_numbers(DigestStream& stream, std::span<const Cell> numbers) {
    stream.u64(numbers.size());
    for (const Cell number : numbers) stream.number(number.bits);
    return stream;
  }

  // The encodings need no separator, as each begins with its tag and strings and arrays carry
  // their length.
  static DigestStream& hash_encoded(DigestStream& stream, const EncodedColumn& column) {
    stream.u64(column.size());
    for (std::size_t entry = 0; entry < column.size(); ++entry) stream.encoded(column.encoding(entry));
    return stream;
  }

  template <class HashEntry>
  void hash_column(DigestStream& stream, std::string_view name, HashEntry hash_entry) const {
    // The name and the count mark where a column begins and how far it goes, so entries cannot
    // pass from one column to its neighbour unnoticed.
    stream.text(name).u64(nodes().size());
    for (std::size_t node = 0; node < nodes().size(); ++node) hash_entry(node);
  }

  // A rare column lists the few nodes that it applies to, and may give each a value.
  void hash_rare_flags(DigestStream& stream, std::string_view name) const {
    hash_encoded(stream.text(name).text("index"), columns_.rare_column(name).index);
  }

  template <class HashValue>
  void hash_rare_values(DigestStream& stream, std::string_view name, HashValue hash_value) const {
    const RareColumn& column = columns_.rare_column(name);
    // Keeps an absent column apart from an empty one: absent feeds the name and 0, while empty
    // feeds the name, "index", 0, "value" and 0.
    if (!column.shape.exists()) {
      stream.text(name).u64(0);
      return;
    }
    hash_rare_flags(stream, name);
    stream.text("value").u64(column.value.size());
    for (std::size_t entry = 0; entry < column.value.size(); ++entry) hash_value(column.value, entry);
  }

  void hash_rare_strings(DigestStream& stream, std::string_view name) const {
    hash_rare_values(stream, name, [&](const EncodedColumn& values, std::size_t entry) {
      // The head is an index into the answer's string table. The text is hashed instead, so a
      // table in another order gives the same digest.
      stream.text(document_.strings.text(values.heads[entry]));
    });
  }

  void hash_rare_numbers(DigestStream& stream, std::string_view name) const {
    hash_rare_values(stream, name,
                     [&](const EncodedColumn& values, std::size_t entry) { stream.encoded(values.encoding(entry)); });
  }

  void hash_node_value(DigestStream& property, std::size_t index) const {
    const SnapshotNode& node = nodes()[index];
    if (is_live(index)) {
      property.byte(kLiveTextMarker);
    } else if (holds_unrendered_text(node.name) || (node.parent && holds_unrendered_text(nodes()[*node.parent].name))) {
      property.byte(kOmitted);
    } else {
      property.byte(kIncluded).text(node.value);
    }
  }

  // Feeds each property attribute's name and value, and the number of them last, since it is known
  // only after the walk.
  void hash_property_attributes(DigestStream& property, std::size_t node) const {
    std::uint64_t count = 0;
    for (const auto& [name, value] : nodes()[node].attributes) {
      if (!is_property_attribute(name)) continue;
      ++count;
      property.text(name);
      // Only a decoration's style attribute is taken apart, so that its motion values can be
      // masked while its other declarations still count. A style that does not parse is fed as it
      // stands.
      const auto declarations =
          is_decoration(node) && is_style_attribute(name) ? parse_inline_style(value) : std::nullopt;
      if (!declarations) {
        property.text(value);
        continue;
      }
      property.u64(declarations->size());
      for (const StyleDeclaration& declaration : *declarations) {
        // The name is fed even where the value is masked, so a motion property that is added or
        // removed still changes the digest.
        property.text(declaration.name).text(is_motion_property(declaration.name) ? kMotionMarker : declaration.value);
      }
    }
    property.u64(count);
  }

  static bool is_motion_style(std::size_t style) {
    // A style's position in the row is its position in kComputedStyles. The bound comes first
    // because a row could be longer than that list; what lies beyond it is no motion style.
    return style < kComputedStyles.size() && is_motion_property(kComputedStyles[style]);
  }

  // The result is kept and used again for other rows with equal cells, so it may depend on nothing
  // but the cells and `decoration`, never on the row's node or bounds.
  void write_style_row(CanonicalWriter& css, const LayoutRow& row, bool decoration) const {
    css.u64(row.styles.size());
    for (std::size_t style = 0; style < row.styles.size(); ++style) {
      css.text(decoration && is_motion_style(style) ? kMotionMarker : document_.strings.text(row.styles[style]));
    }
  }

  void hash_motion_row(DigestStream& animation, const LayoutRow& row) const {
    // The id ties the values to their node, so two decorations that exchange their motion change
    // the digest.
    animation.u64(nodes()[row.node].backend_id);
    for (std::size_t style = 0; style < row.styles.size(); ++style) {
      // The style's position goes before its text, so that a value moving from one property to
      // another is noticed.
      if (is_motion_style(style)) animation.u64(style).text(document_.strings.text(row.styles[style]));
    }
  }

  // A box beyond the end of a column has nothing there.
  void hash_text_boxes(DigestStream& layout) const {
    const TextBoxColumns& boxes = document_.source->text_boxes;
    const EncodedColumn& row_indices = boxes.layout_index;
    // layout_index decides how many boxes there are, and the other columns are read beside it. The
    // order here is the order of the bytes.
    const std::array columns = {&boxes.layout_index, &boxes.bounds, &boxes.start, &boxes.length};
    layout.text("textBoxes").u64(count_steady_rows(row_indices));
    for (std::size_t box = 0; box < row_indices.size(); ++box) {
      if (names_live_row(row_indices.heads[box])) continue;
      for (const EncodedColumn* column : columns) {
        // With five layout indexes and four bounds, box 4 feeds its index, then a 0 byte in place
        // of its bounds. That is the byte a null feeds too.
        box < column->size() ? layout.encoded(column->encoding(box)) : layout.byte(kOmitted);
      }
    }
  }

  const SnapshotDocument& document_;
  const NodeColumns& columns_;
  std::span<const Volatility> volatility_;
};

// Called for one document after another with the same snapshot, so each set gathers the ids of the
// whole answer.
void collect_volatile_nodes(const SnapshotDocument& document, std::span<const Volatility> volatility,
                            CheckedSnapshot& snapshot) {
  for (std::size_t node = 0; node < volatility.size(); ++node) {
    const BackendNodeId id = document.nodes[node].backend_id;
    if (volatility[node] == Volatility::LiveText) snapshot.live_region_nodes.insert(id);
    if (volatility[node] == Volatility::Decoration) snapshot.animated_nodes.insert(id);
  }
}

// The label is the first thing hashed, so streams that hold the same items still differ, and a
// changed label changes every digest of its stream.
std::string_view stream_label(SnapshotStream stream) {
  switch (stream) {
    case SnapshotStream::Dom: return "dom-snapshot";
    case SnapshotStream::Css: return "css-snapshot";
    case SnapshotStream::Layout: return "layout-snapshot";
    case SnapshotStream::Property: return "property-snapshot";
    case SnapshotStream::Viewport: return "viewport-snapshot";
    case SnapshotStream::Animation: return "localized-animation-motion";
  }
  std::unreachable();
}

void hash_document(const DocumentHasher& hasher, SnapshotStream stream, DigestStream& digest) {
  switch (stream) {
    case SnapshotStream::Dom: return hasher.hash_tree(digest);
    case SnapshotStream::Css: return hasher.hash_styles(digest);
    case SnapshotStream::Layout: return hasher.hash_layout(digest);
    case SnapshotStream::Property: return hasher.hash_properties(digest);
    case SnapshotStream::Viewport: return hasher.hash_viewport(digest);
    case SnapshotStream::Animation: return hasher.hash_motion(digest);
  }
}

// The streams that begin with the number of documents.
bool counts_documents(SnapshotStream stream) {
  return stream == SnapshotStream::Dom || stream == SnapshotStream::Viewport;
}

const Digest& digest_of(const SnapshotStreamDigests& digests, SnapshotStream stream) {
  // The digests lie in the order of kSnapshotStreams, so a stream's place there is its digest's
  // index. The stream must be in that list, or the index would lie past the end.
  return digests[std::ranges::find(kSnapshotStreams, stream) - kSnapshotStreams.begin()];
}

// Each document's half, up to the first that has a fault.
template <class Read>
auto read_each_document(const SnapshotReading& answer, Read read) {
  std::vector<std::invoke_result_t<Read, const DocumentReading&, SnapshotStrings>> parts;
  for (const DocumentReading& document : answer.documents) {
    parts.push_back(read(document, SnapshotStrings(answer.strings)));
    // Tested after the push, so that the fault itself is kept: with a fault in the second of three
    // documents, the list holds two parts, the last of them the fault.
    if (!parts.back()) break;
  }
  return parts;
}

}  // namespace

// The reading is local and lasts just as long as the check and the hashing need it.
Result<DomSnapshotProjection, ProbeFailure> project_dom_snapshot(json::View answer, const KnownNodes& known) {
  SnapshotReading reading;
  json::read_value(answer, reading);
  return project_dom_snapshot(reading, known);
}

// The shared_ptr handed to the check points at the answer but shares ownership with nothing, so
// dropping its last copy deletes nothing. The caller must keep the answer until this returns.
Result<DomSnapshotProjection, ProbeFailure> project_dom_snapshot(const SnapshotReading& answer,
                                                                 const KnownNodes& known) {
  // The answer outlives the projection, which does not keep it.
  CheckedSnapshot snapshot =
      TRY(check_dom_snapshot(std::shared_ptr<const SnapshotReading>(std::shared_ptr<void>(), &answer), known));
  SnapshotStreamDigests digests;
  for (std::size_t index = 0; index < kSnapshotStreams.size(); ++index) {
    // Filled by the same index as kSnapshotStreams, which digest_of() relies on.
    digests[index] = hash_snapshot_stream(snapshot, kSnapshotStreams[index]);
  }
  return project_checked_snapshot(snapshot, digests);
}

Result<CheckedSnapshot, ProbeFailure> check_dom_snapshot(std::shared_ptr<const SnapshotReading> answer,
                                                         const KnownNodes& known) {
  DocumentNodeParts nodes = read_document_nodes(*answer);
  DocumentLayoutParts layouts = read_document_layouts(*answer);
  // The answer is moved only now, after both halves were read through it.
  return check_dom_snapshot(std::move(answer), known, std::move(nodes), std::move(layouts));
}

// Needs nothing from the layouts, nor they from it; the halves first meet in
// join_snapshot_document().
DocumentNodeParts read_document_nodes(const SnapshotReading& answer) {
  return read_each_document(answer, read_snapshot_nodes);
}

DocumentLayoutParts read_document_layouts(const SnapshotReading& answer) {
  return read_each_document(answer, read_snapshot_layout);
}

// A list of halves stops at its first fault, which comes before any document that the list lacks.
Result<CheckedSnapshot, ProbeFailure> check_dom_snapshot(std::shared_ptr<const SnapshotReading> answer,
                                                         const KnownNodes& known, DocumentNodeParts nodes,
                                                         DocumentLayoutParts layouts) {
  // Without a table of strings, or without a single document, there is nothing to check, and the
  // whole envelope is refused.
  if (!answer->strings_shape.is_array() || answer->documents.empty()) return fail(ProbeFailure::SnapshotEnvelope);
  // The snapshot shares the answer because its documents point back into it. This is a copy, since
  // the loop below still reads through `answer`.
  CheckedSnapshot snapshot{.answer = answer};
  for (std::size_t index = 0; index < answer->documents.size(); ++index) {
    // Both lists must have been read from this answer. at() does not run past a shortened list,
    // because the join fails at the entry where the fault lies and TRY returns.
    SnapshotDocument document = TRY(join_snapshot_document(answer->documents[index], SnapshotStrings(answer->strings),
                                                           std::move(nodes.at(index)), std::move(layouts.at(index))));
    std::vector<Volatility> volatility = TRY(find_volatile_nodes(document, known));
    // Has to come before the moves below, which hand both the document and its volatility to the
    // snapshot.
    collect_volatile_nodes(document, volatility, snapshot);
    snapshot.documents.push_back(std::move(document));
    snapshot.volatility.push_back(std::move(volatility));
  }
  return snapshot;
}

// Only reads the snapshot and has a digest of its own, so the streams can be hashed in any order.
// The documents go in the order of the answer, which is part of the result.
Digest hash_snapshot_stream(const CheckedSnapshot& snapshot, SnapshotStream stream) {
  DigestStream digest(stream_label(stream));
  if (counts_documents(stream)) digest.u64(snapshot.documents.size());
  for (std::size_t index = 0; index < snapshot.documents.size(); ++index) {
    hash_document(DocumentHasher(snapshot.documents[index], snapshot.volatility[index]), stream, digest);
  }
  return digest.finish();
}

// The digests must have been made from this same snapshot, in the order of kSnapshotStreams;
// nothing here checks that.
DomSnapshotProjection project_checked_snapshot(const CheckedSnapshot& snapshot, const SnapshotStreamDigests& digests) {
  return {.content = {.dom_digest = digest_of(digests, SnapshotStream::Dom),
                      .css_digest = digest_of(digests, SnapshotStream::Css),
                      .layout_digest = digest_of(digests, SnapshotStream::Layout),
                      .property_digest = digest_of(digests, SnapshotStream::Property)},
          .viewport_digest = digest_of(digests, SnapshotStream::Viewport),
          .animation_digest = digest_of(digests, SnapshotStream::Animation),
          .live_region_nodes = snapshot.live_region_nodes,
          .animated_nodes = snapshot.animated_nodes};
}

}  // namespace galvertine::page_settle
