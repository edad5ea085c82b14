#include "action_observation/dom/node_description.h"

#include <algorithm>
#include <array>
#include <vector>

#include "action_observation/dom/page_text.h"
#include "base/string_map.h"
#include "base/text.h"

namespace galvertine::action_observation {
namespace {

constexpr std::size_t kMaxDescribedElements = 200;
constexpr std::size_t kMaxListedRelations = 16;
constexpr std::size_t kMaxAncestorLevels = 1024;
constexpr auto kLabelableTags =
    std::to_array<std::string_view>({"input", "meter", "progress", "textarea", "button", "output", "select"});

ObservedNode describe_tree(const DomMirror& mirror, const MirrorNode& element, const NodeDetails& details,
                           std::size_t& described) {
  ++described;
  ObservedNode node = describe_element(mirror, element);
  if (details) details(element.id, node);
  for (const MirrorNode* child = mirror.first_child(element); child && described < kMaxDescribedElements;
       child = mirror.next_sibling(*child)) {
    if (!child->is_element()) continue;
    if (!node.children) node.children.emplace();
    node.children->push_back(describe_tree(mirror, *child, details, described));
  }
  return node;
}

using Elements = std::vector<const MirrorNode*>;

// Finds the elements around a target. Ids count within the target's own document or shadow tree.
class Neighbourhood {
 public:
  Neighbourhood(const DomMirror& mirror, const MirrorNode& target, const AttributeMap& attrs)
      : mirror_(mirror), target_(target), attrs_(attrs) {
    const MirrorNode* scope = &target;
    while (scope->is_element() && mirror.parent(*scope)) scope = mirror.parent(*scope);
    const auto target_id = attribute_value(attrs, "id");
    mirror.walk(*scope, [&](const MirrorNode& node) {
      if (!node.is_element()) return &node == scope ? Walk::Descend : Walk::SkipChildren;
      if (const auto id = attribute_value(node.attrs, "id")) by_id_.emplace(*id, &node);
      if (target_id && node.tag == "label" && attribute_value(node.attrs, "for") == target_id) labels_.push_back(&node);
      return Walk::Descend;
    });
  }

  const Elements& labels() const { return labels_; }

  const MirrorNode* named_by(std::string_view attribute) const {
    const auto id = attribute_value(attrs_, attribute);
    return id ? with_id(*id) : nullptr;
  }

  Elements listed_in(std::string_view attribute) const {
    Elements listed;
    for (const std::string_view id : base::split_whitespace(attribute_value(attrs_, attribute).value_or(""))) {
      listed.push_back(with_id(id));
    }
    return listed;
  }

  const MirrorNode* ancestor(std::string_view tag) const {
    const MirrorNode* above = mirror_.parent(target_);
    for (std::size_t level = 0; above && above->is_element() && level < kMaxAncestorLevels; ++level) {
      if (above->tag == tag) return above;
      above = mirror_.parent(*above);
    }
    return nullptr;
  }

  const MirrorNode* labelled_control() const {
    if (target_.tag != "label") return nullptr;
    const MirrorNode* control = named_by("for");
    mirror_.walk(target_, [&](const MirrorNode& node) {
      if (!control && std::ranges::count(kLabelableTags, node.tag) > 0) control = &node;
      return control ? Walk::Stop : Walk::Descend;
    });
    return control;
  }

  // Null stands for an element that was not found.
  std::vector<std::string> keys(Elements elements, const MirrorNode* one_more = nullptr) const {
    elements.push_back(one_more);
    std::vector<std::string> found;
    for (const MirrorNode* element : elements) {
      if (found.size() == kMaxListedRelations) break;
      const auto key = element ? mirror_.node_key(*element) : std::nullopt;
      if (key && std::ranges::count(found, *key) == 0) found.push_back(*key);
    }
    return found;
  }

 private:
  const MirrorNode* with_id(std::string_view id) const {
    const auto found = by_id_.find(id);
    return found == by_id_.end() ? nullptr : found->second;
  }

  const DomMirror& mirror_;
  const MirrorNode& target_;
  const AttributeMap& attrs_;
  base::StringMap<const MirrorNode*> by_id_;
  Elements labels_;
};

}  // namespace

std::optional<std::string> mirror_node_text(const DomMirror& mirror, const MirrorNode& node) {
  TextCollector collector;
  mirror.walk(node, [&](const MirrorNode& below) {
    if (below.type == NodeType::Text) collector.add(below.text);
    if (collector.is_full()) return Walk::Stop;
    return below.type == NodeType::Document || holds_code(below.tag) ? Walk::SkipChildren : Walk::Descend;
  });
  return collector.text();
}

ObservedNode describe_element(const DomMirror& mirror, const MirrorNode& element) {
  const MirrorNode* parent = mirror.parent_element(element);
  ObservedNode node{
      .node_key = mirror.node_key(element).value(),
      .parent_key = parent ? mirror.node_key(*parent) : std::nullopt,
      .tag = cut(element.tag, kMaxTagUnits),
      .role = cut(attribute_value(element.attrs, "role"), kMaxRoleUnits),
      .text = mirror_node_text(mirror, element),
  };
  for (const auto& [name, value] : element.attrs) {
    if (std::ranges::count(kObservedAttributes, name) > 0) node.attrs[name] = cut(value, kMaxAttributeValueUnits);
  }
  return node;
}

ObservedNode describe_mirror_node(const DomMirror& mirror, const MirrorNode& element, const NodeDetails& details) {
  std::size_t described = 0;
  return describe_tree(mirror, element, details, described);
}

std::optional<TargetRelationships> derive_target_relationships(const DomMirror& mirror, BackendNodeId id,
                                                               const AttributeMap& attrs) {
  const MirrorNode* target = mirror.find(id);
  if (!target) return std::nullopt;
  const Neighbourhood around(mirror, *target, attrs);
  TargetRelationships ties{
      .controls = around.keys(around.listed_in("aria-controls"), around.labelled_control()),
      .owns = around.keys(around.listed_in("aria-owns")),
      .list = around.keys({around.named_by("list")}),
      .labels = around.keys(around.labels(), around.ancestor("label")),
      .form = around.keys({around.named_by("form")}, around.ancestor("form")),
  };
  if (ties.controls.empty() && ties.owns.empty() && ties.list.empty() && ties.labels.empty() && ties.form.empty()) {
    return std::nullopt;
  }
  return ties;
}

}  // namespace galvertine::action_observation
