// How an observation describes one node of the page. Each `write_json` gives the form sent to the decision service,
// which leaves absent members out unless a comment says otherwise.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/writer.h"

namespace galvertine::action_effects {

// In CSS pixels.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool operator==(const Rect&) const = default;
};

// An attribute may have no value.
using AttributeMap = std::map<std::string, std::optional<std::string>, std::less<>>;

struct ObservedNode {
  std::string node_key;
  std::optional<std::string> parent_key;
  std::optional<std::string> tag;
  std::optional<std::string> role;
  std::optional<std::string> text;
  std::optional<std::string> value;
  AttributeMap attrs;
  std::optional<Rect> rect;
  std::optional<bool> visible;
  std::optional<std::vector<ObservedNode>> children;
};

// Computed styles. Absent members are written as null.
struct TargetPaint {
  std::optional<std::string> background_color;
  std::optional<std::string> color;
  std::optional<std::string> border_color;
  std::optional<std::string> border_width;
  std::optional<std::string> outline_color;
  std::optional<std::string> outline_width;
  std::optional<std::string> box_shadow;
  std::optional<std::string> opacity;
  std::optional<std::string> font_weight;
  std::optional<std::string> text_decoration;
  // Digests of the ::before and ::after pseudo-elements.
  std::optional<std::string> before_paint;
  std::optional<std::string> after_paint;
};

// The keys of the nodes that a target is tied to.
struct TargetRelationships {
  std::vector<std::string> controls;
  std::vector<std::string> owns;
  std::vector<std::string> list;
  std::vector<std::string> labels;
  std::vector<std::string> form;
};

// An action's target just before or just after the action.
struct ObservedTargetState {
  std::string node_key;
  bool connected = false;
  std::optional<std::string> tag;
  std::optional<std::string> label;
  std::optional<std::string> input_label;
  std::optional<std::string> text;
  std::optional<std::string> value;
  std::optional<std::string> role;
  AttributeMap attrs;
  std::optional<TargetRelationships> relationships;
  std::optional<Rect> rect;
  std::optional<bool> visible;
  std::optional<std::string> hit_test_node_key;
  std::optional<bool> focused;
  std::optional<bool> focus_visible;
  std::optional<TargetPaint> paint;
};

void write_json(json::Writer& writer, const Rect& rect);
void write_json(json::Writer& writer, const ObservedNode& node);
void write_json(json::Writer& writer, const TargetPaint& paint);
void write_json(json::Writer& writer, const TargetRelationships& relationships);
void write_json(json::Writer& writer, const ObservedTargetState& state);

}  // namespace galvertine::action_effects
