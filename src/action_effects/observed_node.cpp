/*
 * Writes nodes and action targets as JSON objects, each writer opening and closing its own object
 * so that they can be nested as members of one another. The choice between `member` and
 * `optional_member` decides what a reader sees for a missing value: a key that is there
 * regardless, or no key at all.
 */
#include "action_effects/observed_node.h"

namespace galvertine::action_effects {

void write_json(json::Writer& writer, const Rect& rect) {
  writer.begin_object()
      .member("x", rect.x)
      .member("y", rect.y)
      .member("width", rect.width)
      .member("height", rect.height)
      .end_object();
}

// `children` holds further nodes, so writing it comes back here for each child and the recursion
// goes as deep as the tree. Absent children leave the key out, whereas a present but empty list
// still has it.
void write_json(json::Writer& writer, const ObservedNode& node) {
  writer.begin_object()
      .member("nodeKey", node.node_key)
      .optional_member("parentKey", node.parent_key)
      .optional_member("tag", node.tag)
      .optional_member("role", node.role)
      .optional_member("text", node.text)
      .optional_member("value", node.value)
      .member("attrs", node.attrs)
      .optional_member("rect", node.rect)
      .optional_member("visible", node.visible)
      .optional_member("children", node.children)
      .end_object();
}

// Each style uses `member`, so every paint has the same twelve keys, and the paints before and
// after an action can be compared key by key.
void write_json(json::Writer& writer, const TargetPaint& paint) {
  writer.begin_object()
      .member("backgroundColor", paint.background_color)
      .member("color", paint.color)
      .member("borderColor", paint.border_color)
      .member("borderWidth", paint.border_width)
      .member("outlineColor", paint.outline_color)
      .member("outlineWidth", paint.outline_width)
      .member("boxShadow", paint.box_shadow)
      .member("opacity", paint.opacity)
      .member("fontWeight", paint.font_weight)
      .member("textDecoration", paint.text_decoration)
      .member("beforePaint", paint.before_paint)
      .member("afterPaint", paint.after_paint)
      .end_object();
}

// All five lists are written, even when empty. A target that is tied to nothing thus differs from
// one whose relationships are absent, for which the state below omits the whole member.
void write_json(json::Writer& writer, const TargetRelationships& relationships) {
  writer.begin_object()
      .member("controls", relationships.controls)
      .member("owns", relationships.owns)
      .member("list", relationships.list)
      .member("labels", relationships.labels)
      .member("form", relationships.form)
      .end_object();
}

// Only the key, `connected` and the attributes are certain to appear. For the optional flags,
// false and absent are different answers: a `focused` of false is written, an absent one is left
// out.
void write_json(json::Writer& writer, const ObservedTargetState& state) {
  writer.begin_object()
      .member("nodeKey", state.node_key)
      .member("connected", state.connected)
      .optional_member("tag", state.tag)
      .optional_member("label", state.label)
      .optional_member("inputLabel", state.input_label)
      .optional_member("text", state.text)
      .optional_member("value", state.value)
      .optional_member("role", state.role)
      .member("attrs", state.attrs)
      .optional_member("relationships", state.relationships)
      .optional_member("rect", state.rect)
      .optional_member("visible", state.visible)
      .optional_member("hitTestNodeKey", state.hit_test_node_key)
      .optional_member("focused", state.focused)
      .optional_member("focusVisible", state.focus_visible)
      .optional_member("paint", state.paint)
      .end_object();
}

}  // namespace galvertine::action_effects
