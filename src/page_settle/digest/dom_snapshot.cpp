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
      : document_(document), columns_(document.source["nodes"]), volatility_(volatility) {}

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

    const auto contexts = document_.source["layout"]["stackingContexts"]["index"].elements();
    css.text("stackingContexts").u64(count_steady_rows(contexts));
    for (const json::View row : contexts) {
      if (!names_live_row(row)) css.value(row);
    }
  }

  void hash_layout(DigestStream& layout) const {
    layout.text("bounds").u64(rows().size());
    for (const LayoutRow& row : rows()) {
      is_live(row.node) ? layout.byte(kOmitted) : layout.byte(kIncluded).values(row.bounds);
    }
    const auto paint_orders = document_.source["layout"]["paintOrders"].elements();
    layout.text("paintOrders").u64(paint_orders.size());
    for (std::size_t row = 0; row < paint_orders.size(); ++row) {
      is_live(rows()[row].node) ? layout.byte(kOmitted) : layout.byte(kIncluded).value(paint_orders[row]);
    }
    hash_text_boxes(layout);
  }

  void hash_viewport(DigestStream& viewport) const {
    for (const std::string_view key : {"scrollOffsetX", "scrollOffsetY"}) {
      viewport.text(key).value(document_.source[key]);
    }
  }

 private:
  const std::vector<SnapshotNode>& nodes() const { return document_.nodes; }
  const std::vector<LayoutRow>& rows() const { return document_.layout; }
  bool is_live(std::size_t node) const { return volatility_[node] == Volatility::LiveText; }
  bool is_decoration(std::size_t node) const { return volatility_[node] == Volatility::Decoration; }

  bool names_live_row(json::View row_index) const {
    const auto row = row_index.uint64();
    return row && *row < rows().size() && is_live(rows()[*row].node);
  }

  std::size_t count_steady_rows(std::span<const json::Value> row_indices) const {
    return std::ranges::count_if(row_indices, [this](json::View row) { return !names_live_row(row); });
  }

  template <class HashEntry>
  void hash_column(DigestStream& stream, std::string_view name, HashEntry hash_entry) const {
    stream.text(name).u64(nodes().size());
    for (std::size_t node = 0; node < nodes().size(); ++node) hash_entry(node);
  }

  // A rare column lists the few nodes that it applies to, and may give each a value.
  void hash_rare_flags(DigestStream& stream, std::string_view name) const {
    stream.text(name).text("index").values(columns_[name]["index"].elements());
  }

  template <class HashValue>
  void hash_rare_values(DigestStream& stream, std::string_view name, HashValue hash_value) const {
    if (!columns_[name].exists()) {
      stream.text(name).u64(0);
      return;
    }
    hash_rare_flags(stream, name);
    const auto values = columns_[name]["value"].elements();
    stream.text("value").u64(values.size());
    for (const json::View value : values) hash_value(value);
  }

  void hash_rare_strings(DigestStream& stream, std::string_view name) const {
    hash_rare_values(stream, name, [&](json::View index) { stream.text(document_.strings.text(index)); });
  }

  void hash_rare_numbers(DigestStream& stream, std::string_view name) const {
    hash_rare_values(stream, name, [&](json::View number) { stream.value(number); });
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

  void hash_text_boxes(DigestStream& layout) const {
    const json::View boxes = document_.source["textBoxes"];
    const auto row_indices = boxes["layoutIndex"].elements();
    const std::array columns = {boxes["layoutIndex"], boxes["bounds"], boxes["start"], boxes["length"]};
    layout.text("textBoxes").u64(count_steady_rows(row_indices));
    for (std::size_t box = 0; box < row_indices.size(); ++box) {
      if (names_live_row(row_indices[box])) continue;
      for (const json::View column : columns) layout.value(column[box]);
    }
  }

  const SnapshotDocument& document_;
  json::View columns_;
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
  const auto documents = answer["documents"].elements();
  if (!answer["strings"].array() || documents.empty()) return fail(ProbeFailure::SnapshotEnvelope);

  DigestStream dom("dom-snapshot");
  DigestStream css("css-snapshot");
  DigestStream layout("layout-snapshot");
  DigestStream viewport("viewport-snapshot");
  DigestStream property("property-snapshot");
  DigestStream animation("localized-animation-motion");
  dom.u64(documents.size());
  viewport.u64(documents.size());

  DomSnapshotProjection projection;
  for (const json::View source : documents) {
    const SnapshotDocument document = TRY(read_snapshot_document(source, StringTable(answer["strings"])));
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
