#include "action_observation/report/event_changes.h"

#include <unordered_map>

#include "action_observation/dom/page_text.h"
#include "base/text.h"

namespace galvertine::action_observation {
namespace {

using action_effects::AttributeChanged;
using action_effects::TextChanged;

// Applies the events of one action.
class WindowBuilder {
 public:
  WindowBuilder(DomMirror& mirror, std::vector<ChangeItem>& changes) : mirror_(mirror), changes_(changes) {}

  void apply_change_event(const ChangeLogEvent& event) {
    sequence_ = event.sequence;
    const DomEventKind kind = kind_of(event);
    const json::View params = event.params;
    if (kind == DomEventKind::NodeInserted) {
      mirror_.apply(event);
      if (const MirrorNode* node = mirror_.find(event)) note_insertion(*node);
      return;
    }
    const MirrorNode* node = mirror_.find(event);
    if (!node) return;
    if (kind == DomEventKind::NodeRemoved) {
      note_removal(*node);
    } else if (kind == DomEventKind::TextSet) {
      note_new_text(*node, params["characterData"].string_or(""));
    } else {
      note_attribute(*node, params["name"].string_or(""), params["value"].string());
    }
    mirror_.apply(event);
  }

 private:
  void add(const MirrorNode& element, action_effects::ObservedChange change) {
    changes_.push_back({sequence_, element.id, std::move(change)});
  }

  // The element in which the node shows as text, if it does.
  const MirrorNode* text_owner(const MirrorNode& node) const {
    const MirrorNode* owner = node.type == NodeType::Text ? mirror_.parent_element(node) : nullptr;
    return owner && !holds_code(owner->tag) ? owner : nullptr;
  }

  // The change that the removal of the element's text has begun, or else a new one.
  TextChanged& open_text_change(const MirrorNode& owner) {
    const auto [open, is_new] = open_text_changes_.try_emplace(owner.id, changes_.size());
    if (is_new) add(owner, TextChanged{.node_key = mirror_.node_key(owner).value()});
    return std::get<TextChanged>(changes_[open->second].change);
  }

  void note_insertion(const MirrorNode& node) {
    if (node.is_element()) {
      add(node, action_effects::NodeAdded{describe_mirror_node(mirror_, node)});
    } else if (const MirrorNode* owner = text_owner(node)) {
      open_text_change(*owner).new_text = normalize_text(node.text);
      open_text_changes_.erase(owner->id);
    }
  }

  void note_removal(const MirrorNode& node) {
    if (node.is_element()) {
      add(node, action_effects::NodeRemoved{describe_mirror_node(mirror_, node)});
    } else if (const MirrorNode* owner = text_owner(node)) {
      std::optional<std::string>& old_text = open_text_change(*owner).old_text;
      old_text = normalize_text(old_text.value_or("") + ' ' + node.text);
    }
  }

  void note_new_text(const MirrorNode& node, std::string_view text) {
    if (const MirrorNode* owner = text_owner(node)) {
      add(*owner, TextChanged{mirror_.node_key(*owner).value(), normalize_text(node.text), normalize_text(text)});
    }
  }

  void note_attribute(const MirrorNode& node, std::string_view name, std::optional<std::string_view> value) {
    const auto old_value = attribute_value(node.attrs, name);
    if (!node.is_element() || old_value == value || (node.is_sensitive && name == "value")) return;
    add(node, attribute_change(mirror_.node_key(node).value(), name, old_value, value));
  }

  DomMirror& mirror_;
  std::vector<ChangeItem>& changes_;
  std::uint64_t sequence_ = 0;
  std::unordered_map<BackendNodeId, std::size_t> open_text_changes_;
};

bool must_be_dropped(const ChangeItem& item, const page_settle::NodeSet& sensitive_inputs) {
  if (const auto* text = std::get_if<TextChanged>(&item.change)) return text->old_text == text->new_text;
  const auto* attribute = std::get_if<AttributeChanged>(&item.change);
  return attribute && attribute->name == "value" && sensitive_inputs.contains(item.node);
}

}  // namespace

WindowChanges apply_change_events(DomMirror& mirror, std::span<const PendingChangeEvent> events) {
  WindowChanges windows;
  std::map<ActionRef, WindowBuilder> builders;
  // A script may set an input's value first, only then make it a hidden one, and remove it again.
  page_settle::NodeSet sensitive_inputs;
  for (const auto& [ref, event] : events) {
    builders.try_emplace(ref, mirror, windows[ref]).first->second.apply_change_event(event);
    if (const MirrorNode* node = mirror.find(event); node && node->is_sensitive) sensitive_inputs.insert(node->id);
  }
  for (auto& [ref, changes] : windows) {
    std::erase_if(changes, [&](const ChangeItem& item) { return must_be_dropped(item, sensitive_inputs); });
  }
  return windows;
}

AttributeChanged attribute_change(std::string node_key, std::string_view name,
                                  std::optional<std::string_view> old_value,
                                  std::optional<std::string_view> new_value) {
  return {
      .node_key = std::move(node_key),
      .name = std::string(base::cut_utf16(name, kMaxAttributeNameUnits)),
      .old_value = cut(old_value, kMaxAttributeValueUnits),
      .new_value = cut(new_value, kMaxAttributeValueUnits),
  };
}

}  // namespace galvertine::action_observation
