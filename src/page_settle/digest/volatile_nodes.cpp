/*
 * Gives every node of one document a Volatility, working on flat arrays that run parallel to
 * document.nodes. node_traits() first reduces each node to flags about itself and its
 * surroundings. find_volatile_nodes() then judges each node by those flags, its attributes, its
 * computed styles and its parent's verdict. Both rely on a parent having a smaller index than its
 * children. The traits point into document.layout, so they must not outlive the document.
 */
#include "page_settle/digest/volatile_nodes.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "base/text.h"
#include "page_settle/digest/inline_style.h"

namespace galvertine::page_settle {
namespace {

constexpr std::size_t kMaxDecorations = 4096;
// The position of the style in kComputedStyles and so in the styles of a layout row. The assertion
// stops the build if that list is reordered.
constexpr std::size_t kPointerEventsStyle = 4;
static_assert(kComputedStyles[kPointerEventsStyle] == "pointer-events");

// Longer than any name looked for below.
constexpr std::size_t kLongestKnownName = 32;

// The name in lower case, in `buffer`; empty for a name too long to be any of those looked for.
std::string_view lower_known_name(std::string_view name, std::array<char, kLongestKnownName>& buffer) {
  // A name of exactly 32 characters still fits. A longer one would be written past the buffer, and
  // the empty name returned instead is in neither table below.
  if (name.size() > buffer.size()) return {};
  std::ranges::transform(name, buffer.begin(), base::ascii_lower);
  // Points into the caller's buffer, so it lasts only until that buffer is filled again.
  return {buffer.data(), name.size()};
}

bool is_interactive_tag(std::string_view lower_name) {
  static const std::unordered_set<std::string_view> kTags = {
      "a",      "img",    "area",   "form",    "link",    "input",   "label",    "embed",    "audio",    "video",
      "track",  "style",  "meter",  "button",  "select",  "option",  "output",   "dialog",   "canvas",   "iframe",
      "object", "source", "script", "summary", "details", "picture", "textarea", "fieldset", "optgroup", "progress",
  };
  return kTags.contains(lower_name);
}

// Takes a lowered name, as the lookup is exact. "aria-live" must stay out: it would make every
// live region significant, and is_live_region() would then accept none. "aria-hidden" is in, which
// is_decoration() has to allow for.
bool is_significant_attribute(std::string_view lower_name) {
  // clang-format off
  static const std::unordered_set<std::string_view> kNames = {
      "is", "for", "src", "role", "name", "type", "form", "list", "open", "href", "data", "value", "title", "hidden",
      "srcset", "poster", "action", "popover", "checked", "tabindex", "disabled", "selected", "draggable",
      "xlink:href", "formaction", "aria-label", "placeholder", "imagesrcset", "aria-busy", "aria-owns", "aria-hidden",
      "aria-checked", "aria-pressed", "aria-current", "popovertarget", "aria-controls", "aria-expanded",
      "aria-selected", "aria-disabled", "aria-haspopup", "contenteditable", "aria-labelledby", "aria-describedby",
      "aria-activedescendant",
  };
  // clang-format on
  return kNames.contains(lower_name);
}

// The "under" flags speak of ancestors only, never of the node itself.
struct NodeTraits {
  // Of the node itself; all clear for one that is not an element.
  bool plain_box = false;    // a "span" or "div" without a listener or rare data
  bool interactive = false;  // by its tag, an attribute, a listener or rare data
  bool significant = false;  // interactive, or styled with a resource
  bool polite = false;

  // Of its surroundings.
  bool under_interactive = false;
  bool under_significant = false;
  bool has_child = false;
  bool has_element_descendant = false;
  const LayoutRow* layout = nullptr;
};

// The hyphen is looked for in node.name, not in the lowered tag, because a custom element's name
// of more than 32 characters is lowered to nothing.
NodeTraits element_traits(const SnapshotNode& node, const NodeSet& listener_nodes) {
  std::array<char, kLongestKnownName> tag_buffer;
  std::array<char, kLongestKnownName> name_buffer;
  const std::string_view tag = lower_known_name(node.name, tag_buffer);
  const bool reacts = node.has_rare_data || listener_nodes.contains(node.backend_id);
  // A hyphen marks a custom element, which may do anything.
  NodeTraits traits{.plain_box = (tag == "span" || tag == "div") && !reacts,
                    .interactive = reacts || is_interactive_tag(tag) || node.name.contains('-')};
  for (const SnapshotAttribute& attribute : node.attributes) {
    const std::string_view name = lower_known_name(attribute.name, name_buffer);
    // Assigned rather than or-ed: if the attribute occurs twice, the last one decides.
    if (name == "aria-live") traits.polite = base::equals_ignoring_ascii_case(attribute.value, "polite");
    traits.interactive |= is_significant_attribute(name);
    traits.significant |= name == "style" && refers_to_resource(attribute.value);
  }
  // Significant is the wider flag. A "div" whose style refers to a resource is significant but not
  // interactive, so it rules out live regions beneath it but not decorations.
  traits.significant |= traits.interactive;
  return traits;
}

// Parents come before their children, so one pass each way carries every trait down or up the tree.
std::vector<NodeTraits> node_traits(const SnapshotDocument& document, const NodeSet& listener_nodes) {
  const auto& nodes = document.nodes;
  std::vector<NodeTraits> traits(nodes.size());
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    if (nodes[index].is_element()) traits[index] = element_traits(nodes[index], listener_nodes);
    if (!nodes[index].parent) continue;
    // The parent's flags are final by now, its "under" flags included, so looking one level up
    // covers all ancestors.
    const NodeTraits& parent = traits[*nodes[index].parent];
    traits[index].under_interactive = parent.interactive || parent.under_interactive;
    traits[index].under_significant = parent.significant || parent.under_significant;
  }
  // Going backwards, a node has heard from all its children before it reports to its own parent.
  // For a "div" at 0, a "span" at 1 and its text at 2, the text gives the "span" a child but no
  // element descendant, then the "span" gives the "div" both.
  for (std::size_t index = nodes.size(); index-- > 0;) {
    if (!nodes[index].parent) continue;
    NodeTraits& parent = traits[*nodes[index].parent];
    parent.has_child = true;
    parent.has_element_descendant |= nodes[index].is_element() || traits[index].has_element_descendant;
  }
  // A node without a layout row keeps a null pointer; with several rows, the last one counts.
  for (const LayoutRow& row : document.layout) traits[row.node].layout = &row;
  return traits;
}

// Only an element can be significant, so a region without elements has nothing significant inside it.
bool is_live_region(const NodeTraits& traits) {
  // A "div" with aria-live="polite" around the text "12:05" passes. Give it a "role" as well and
  // it is significant, so its text is digested like any other.
  return traits.plain_box && traits.polite && !traits.significant && !traits.under_significant &&
         !traits.has_element_descendant;
}

bool is_named(const SnapshotAttribute& attribute, std::string_view name) {
  return base::equals_ignoring_ascii_case(attribute.name, name);
}

bool hides_from_assistance(const SnapshotAttribute& attribute) {
  return is_named(attribute, "aria-hidden") && base::equals_ignoring_ascii_case(attribute.value, "true");
}

// An attribute that a decoration may carry. Anything else disqualifies the node, even
// aria-hidden="false" or a style that parse_inline_style() cannot read.
bool is_decorative(const SnapshotAttribute& attribute) {
  return is_named(attribute, "class") || is_named(attribute, "id") || hides_from_assistance(attribute) ||
         (is_named(attribute, "style") && parse_inline_style(attribute.value));
}

// Looks at the first "style" attribute only. A missing or unreadable one declares no motion.
bool declares_motion(const SnapshotNode& node) {
  const auto style = std::ranges::find_if(node.attributes, [](const auto& entry) { return is_named(entry, "style"); });
  const auto declarations = style != node.attributes.end() ? parse_inline_style(style->value) : std::nullopt;
  return declarations && std::ranges::any_of(*declarations, is_motion_property, &StyleDeclaration::name);
}

// The size is compared before indexing, so a row with fewer styles is not read past its end.
// Without a full row the node counts as clickable, the strict answer.
bool ignores_pointer(const LayoutRow* row, SnapshotStrings strings) {
  return row && row->styles.size() == kComputedStyles.size() &&
         strings.text(row->styles[kPointerEventsStyle]) == "none";
}

// Does not test traits.interactive: the required aria-hidden="true" is itself a significant
// attribute and sets that flag on every decoration. Listeners and rare data are already excluded
// by plain_box. For the same reason a "span" inside an aria-hidden "div" is under something
// interactive and does not qualify.
bool is_decoration(const SnapshotNode& node, const NodeTraits& traits, SnapshotStrings strings,
                   const KnownNodes& known) {
  return traits.plain_box && !traits.has_child && !traits.under_interactive &&
         ignores_pointer(traits.layout, strings) && std::ranges::any_of(node.attributes, hides_from_assistance) &&
         std::ranges::all_of(node.attributes, is_decorative) &&
         (known.registry_animated_nodes.contains(node.backend_id) || declares_motion(node));
}

}  // namespace

Result<std::vector<Volatility>, ProbeFailure> find_volatile_nodes(const SnapshotDocument& document,
                                                                  const KnownNodes& known) {
  const std::vector<NodeTraits> traits = node_traits(document, known.listener_nodes);
  std::vector<Volatility> volatility(traits.size());
  std::size_t decorations = 0;
  for (std::size_t index = 0; index < traits.size(); ++index) {
    const SnapshotNode& node = document.nodes[index];
    // The parent's verdict is already in place, so the text at 4 of a live region at 3 becomes
    // LiveText too. A region has no element descendants, so no element inherits the verdict.
    if (is_live_region(traits[index]) || (node.parent && volatility[*node.parent] == Volatility::LiveText)) {
      volatility[index] = Volatility::LiveText;
    } else if (is_decoration(node, traits[index], document.strings, known)) {
      // Counted before the comparison: 4096 decorations pass, and the next one fails the whole
      // document instead of leaving some marked and some not.
      if (++decorations > kMaxDecorations) return fail(ProbeFailure::AnimationCapacity);
      volatility[index] = Volatility::Decoration;
    }
  }
  return volatility;
}

}  // namespace galvertine::page_settle
