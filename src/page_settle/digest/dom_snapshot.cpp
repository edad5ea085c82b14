#include "page_settle/digest/dom_snapshot.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "page_settle/digest/inline_style.h"
#include "page_settle/digest/snapshot_document.h"
#include "page_settle/digest/volatile_markers.h"

namespace galvertine::page_settle {
namespace {

// Precedes an item that may be left out.
constexpr std::uint8_t kOmitted = 0x00;
constexpr std::uint8_t kIncluded = 0x01;

bool holds_unrendered_text(std::string_view node_name) {
  return node_name == "STYLE" || node_name == "SCRIPT" || node_name == "NOSCRIPT" || node_name == "TEMPLATE";
}

bool is_style_attribute(std::string_view name) {
  return base::equals_ignoring_ascii_case(name, "style");
}

// Whether the attribute's value is part of the page's state. Of any other, only its presence is.
bool is_property_attribute(std::string_view name) {
  static const std::unordered_set<std::string_view> kNames = {
      "role",     "open",     "type",     "inert",    "value",    "hidden",       "checked",         "disabled",
      "selected", "readonly", "required", "tabindex", "multiple", "autocomplete", "contenteditable",
  };
  return name.starts_with("aria-") || is_style_attribute(name) || base::equals_ignoring_ascii_case(name, "class") ||
         kNames.contains(name);
}

// Feeds one document to the digest streams.
class DocumentHasher {
 public:
  DocumentHasher(const SnapshotDocument& document, std::span<const Volatility> volatility)
      : document_(document), columns_(document.source->nodes), volatility_(volatility) {}

  void hash_tree(DigestStream& dom) const {
    hash_column(dom, "parentIndex", [&](std::size_t node) { dom.number(nodes()[node].parent.value_or(-1)); });
    hash_column(dom, "nodeType", [&](std::size_t node) { dom.number(nodes()[node].type); });
    hash_column(dom, "nodeName", [&](std::size_t node) { dom.text(nodes()[node].name); });
    hash_column(dom, "backendNodeId", [&](std::size_t node) {
      is_live(node) && nodes()[node].is_text() ? dom.text(kLiveTextNodeMarker) : dom.u64(nodes()[node].backend_id);
    });
    hash_rare_flags(dom, "isClickable");
    hash_rare_strings(dom, "pseudoType");
    hash_rare_strings(dom, "shadowRootType");
    hash_rare_numbers(dom, "contentDocumentIndex");
    dom.u64(nodes().size());
    for (const SnapshotNode& node : nodes()) {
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

  void hash_styles(DigestStream& css, DigestStream& animation) const {
    css.text("nodeIndex").u64(rows().size());
    for (const LayoutRow& row : rows()) css.number(row.node);
    css.text("styles").u64(rows().size());
    animation.u64(std::ranges::count(volatility_, Volatility::Decoration));
    for (const LayoutRow& row : rows()) hash_style_row(css, animation, row);

    const EncodedColumn& contexts = document_.source->layout.stacking_contexts;
    css.text("stackingContexts").u64(count_steady_rows(contexts));
    for (std::size_t entry = 0; entry < contexts.size(); ++entry) {
      if (!names_live_row(contexts.heads[entry])) css.encoded(contexts.encoding(entry));
    }
  }

  void hash_layout(DigestStream& layout) const {
    layout.text("bounds").u64(rows().size());
    for (const LayoutRow& row : rows()) {
      is_live(row.node) ? layout.byte(kOmitted) : hash_numbers(layout.byte(kIncluded), row.bounds);
    }
    const std::vector<Cell>& paint_orders = document_.source->layout.paint_orders.cells;
    layout.text("paintOrders").u64(paint_orders.size());
    for (std::size_t row = 0; row < paint_orders.size(); ++row) {
      is_live(rows()[row].node) ? layout.byte(kOmitted) : layout.byte(kIncluded).number(paint_orders[row].bits);
    }
    hash_text_boxes(layout);
  }

  void hash_viewport(DigestStream& viewport) const {
    viewport.text("scrollOffsetX").number(document_.source->scroll_offset_x.bits);
    viewport.text("scrollOffsetY").number(document_.source->scroll_offset_y.bits);
  }

 private:
  const std::vector<SnapshotNode>& nodes() const { return document_.nodes; }
  const std::vector<LayoutRow>& rows() const { return document_.layout; }
  bool is_live(std::size_t node) const { return volatility_[node] == Volatility::LiveText; }
  bool is_decoration(std::size_t node) const { return volatility_[node] == Volatility::Decoration; }

  bool names_live_row(Cell row_index) const {
    const auto row = row_index.uint64();
    return row && *row < rows().size() && is_live(rows()[*row].node);
  }

  std::size_t count_steady_rows(const EncodedColumn& row_indices) const {
    return std::ranges::count_if(row_indices.heads, [this](Cell row) { return !names_live_row(row); });
  }

  // Numbers that the reading checked, as value() feeds them.
  static DigestStream& hash_numbers(DigestStream& stream, std::span<const Cell> numbers) {
    stream.u64(numbers.size());
    for (const Cell number : numbers) stream.number(number.bits);
    return stream;
  }

  static DigestStream& hash_encoded(DigestStream& stream, const EncodedColumn& column) {
    stream.u64(column.size());
    for (std::size_t entry = 0; entry < column.size(); ++entry) stream.encoded(column.encoding(entry));
    return stream;
  }

  template <class HashEntry>
  void hash_column(DigestStream& stream, std::string_view name, HashEntry hash_entry) const {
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

  void hash_property_attributes(DigestStream& property, std::size_t node) const {
    std::uint64_t count = 0;
    for (const auto& [name, value] : nodes()[node].attributes) {
      if (!is_property_attribute(name)) continue;
      ++count;
      property.text(name);
      const auto declarations =
          is_decoration(node) && is_style_attribute(name) ? parse_inline_style(value) : std::nullopt;
      if (!declarations) {
        property.text(value);
        continue;
      }
      property.u64(declarations->size());
      for (const StyleDeclaration& declaration : *declarations) {
        property.text(declaration.name).text(is_motion_property(declaration.name) ? kMotionMarker : declaration.value);
      }
    }
    property.u64(count);
  }

  void hash_style_row(DigestStream& css, DigestStream& animation, const LayoutRow& row) const {
    const bool decoration = is_decoration(row.node);
    css.u64(row.styles.size());
    if (decoration) animation.u64(nodes()[row.node].backend_id);
    for (std::size_t style = 0; style < row.styles.size(); ++style) {
      const std::string_view value = document_.strings.text(row.styles[style]);
      if (decoration && style < kComputedStyles.size() && is_motion_property(kComputedStyles[style])) {
        css.text(kMotionMarker);
        animation.u64(style).text(value);
      } else {
        css.text(value);
      }
    }
  }

  // A box beyond the end of a column has nothing there.
  void hash_text_boxes(DigestStream& layout) const {
    const TextBoxColumns& boxes = document_.source->text_boxes;
    const EncodedColumn& row_indices = boxes.layout_index;
    const std::array columns = {&boxes.layout_index, &boxes.bounds, &boxes.start, &boxes.length};
    layout.text("textBoxes").u64(count_steady_rows(row_indices));
    for (std::size_t box = 0; box < row_indices.size(); ++box) {
      if (names_live_row(row_indices.heads[box])) continue;
      for (const EncodedColumn* column : columns) {
        box < column->size() ? layout.encoded(column->encoding(box)) : layout.byte(kOmitted);
      }
    }
  }

  const SnapshotDocument& document_;
  const NodeColumns& columns_;
  std::span<const Volatility> volatility_;
};

void collect_volatile_nodes(const SnapshotDocument& document, std::span<const Volatility> volatility,
                            DomSnapshotProjection& projection) {
  for (std::size_t node = 0; node < volatility.size(); ++node) {
    const BackendNodeId id = document.nodes[node].backend_id;
    if (volatility[node] == Volatility::LiveText) projection.live_region_nodes.insert(id);
    if (volatility[node] == Volatility::Decoration) projection.animated_nodes.insert(id);
  }
}

}  // namespace

Result<DomSnapshotProjection, ProbeFailure> project_dom_snapshot(json::View answer, const KnownNodes& known) {
  SnapshotReading reading;
  json::read_value(answer, reading);
  return project_dom_snapshot(reading, known);
}

Result<DomSnapshotProjection, ProbeFailure> project_dom_snapshot(const SnapshotReading& answer,
                                                                 const KnownNodes& known) {
  const std::vector<DocumentReading>& documents = answer.documents;
  if (!answer.strings_shape.is_array() || documents.empty()) return fail(ProbeFailure::SnapshotEnvelope);

  DigestStream dom("dom-snapshot");
  DigestStream css("css-snapshot");
  DigestStream layout("layout-snapshot");
  DigestStream viewport("viewport-snapshot");
  DigestStream property("property-snapshot");
  DigestStream animation("localized-animation-motion");
  dom.u64(documents.size());
  viewport.u64(documents.size());

  DomSnapshotProjection projection;
  for (const DocumentReading& source : documents) {
    const SnapshotDocument document = TRY(read_snapshot_document(source, SnapshotStrings(answer.strings)));
    const std::vector<Volatility> volatility = TRY(find_volatile_nodes(document, known));
    collect_volatile_nodes(document, volatility, projection);
    const DocumentHasher hasher(document, volatility);
    hasher.hash_tree(dom);
    hasher.hash_properties(property);
    hasher.hash_styles(css, animation);
    hasher.hash_layout(layout);
    hasher.hash_viewport(viewport);
  }
  projection.content = {dom.finish(), css.finish(), layout.finish(), property.finish()};
  projection.viewport_digest = viewport.finish();
  projection.animation_digest = animation.finish();
  return projection;
}

}  // namespace galvertine::page_settle
