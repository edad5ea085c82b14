/*
 * Writes one recorded page change as a single flat JSON object. The record writer opens the
 * object, lets the overload for the held change add its type and details, then appends the
 * sequence, phase and other members common to all changes. Enum values become words through
 * constant tables, and the scroll change nests further objects that have writers of their own.
 */
#include "action_effects/observation_record.h"

#include "json/record.h"

namespace galvertine::action_effects {
namespace {

constexpr auto kSurfaceKind =
    json::words<SurfaceKind>({{"page", SurfaceKind::Page}, {"container", SurfaceKind::Container}});
constexpr auto kRecordPhase = json::words<RecordPhase>({
    {"before_batch", RecordPhase::BeforeBatch},
    {"action", RecordPhase::Action},
    {"between_actions", RecordPhase::BetweenActions},
    {"after_batch", RecordPhase::AfterBatch},
});

// The `write_change` overloads add members only. They neither open nor close an object, so the
// caller must have one open, and their member names must not clash with those that the record adds
// afterwards.
void write_change(json::Writer& writer, const NodeAdded& change) {
  writer.member("type", "node_added").member("node", change.node);
}

void write_change(json::Writer& writer, const NodeRemoved& change) {
  writer.member("type", "node_removed").member("node", change.node);
}

// Both values go through `member`, so an attribute that appears with the value "x" gives oldValue
// null and newValue "x". For a text change, by contrast, an absent side is left out.
void write_change(json::Writer& writer, const AttributeChanged& change) {
  writer.member("type", "attribute_changed")
      .member("nodeKey", change.node_key)
      .member("name", change.name)
      .member("oldValue", change.old_value)
      .member("newValue", change.new_value);
}

void write_change(json::Writer& writer, const TextChanged& change) {
  writer.member("type", "text_changed")
      .member("nodeKey", change.node_key)
      .optional_member("oldText", change.old_text)
      .optional_member("newText", change.new_text);
}

// Only the length is written, since the change holds no text of the input.
void write_change(json::Writer& writer, const MaskedInput& change) {
  writer.member("type", "masked_input").member("nodeKey", change.node_key).member("valueLength", change.value_length);
}

void write_change(json::Writer& writer, const Scrolled& change) {
  writer.member("type", "scroll")
      .member("before", change.before)
      .member("after", change.after)
      .optional_member("viewport", change.viewport);
}

}  // namespace

void write_json(json::Writer& writer, const ScrollPoint& point) {
  writer.begin_object()
      .member("x", point.x)
      .member("y", point.y)
      .optional_member("targetNodeKey", point.target_node_key)
      .end_object();
}

void write_json(json::Writer& writer, const ViewportEntry& entry) {
  writer.begin_object()
      .member("nodeKey", entry.node_key)
      .member("label", entry.label)
      .member("role", entry.role)
      .end_object();
}

void write_json(json::Writer& writer, const ViewportSurface& surface) {
  writer.begin_object()
      .member("kind", kSurfaceKind.name(surface.kind))
      .optional_member("nodeKey", surface.node_key)
      .optional_member("label", surface.label)
      .end_object();
}

// The counts come from their own fields and not from the list sizes: if `entered` was cut to 2 of
// 5 entries, enteredCount still says 5.
void write_json(json::Writer& writer, const ViewportChange& change) {
  writer.begin_object()
      .member("surface", change.surface)
      .member("entered", change.entered)
      .member("exited", change.exited)
      .member("remainedInside", change.remained_inside)
      .member("enteredCount", change.entered_count)
      .member("exitedCount", change.exited_count)
      .member("remainedInsideCount", change.remained_inside_count)
      .member("complete", change.complete)
      .end_object();
}

void write_json(json::Writer& writer, const ObservationRecord& record) {
  writer.begin_object();
  // The overload is chosen by the type that the variant holds, so a new kind of change does not
  // compile until it has a `write_change`. A scroll with sequence 7 in action 3, without viewport
  // or timestamp, gives type, before, after, sequence 7, phase "action" and actionRef 3, in that
  // order.
  std::visit([&](const auto& change) { write_change(writer, change); }, record.change);
  writer.member("sequence", record.sequence)
      .optional_member("timestampMs", record.timestamp_ms)
      .member("phase", kRecordPhase.name(record.phase))
      .optional_member("actionRef", record.action_ref)
      .end_object();
}

}  // namespace galvertine::action_effects
