/*
 * Moves one frame's capture between JSON and typed records, in both directions. The readers are
 * constexpr objects built from the leaves up, so the last of them, kCapture, reaches each nested
 * record through the readers handed to it. The write_ functions repeat that nesting for to_json
 * and spell the key names a second time, so a new member needs an entry on both sides to get
 * through. The word tables serve reading and writing alike, which keeps each enum's spelling in
 * one place. Nothing here holds state between calls.
 */
#include "retrieval/semantic_records.h"

#include "json/record.h"

namespace galvertine::retrieval {
namespace {

using json::array_of;
using json::defaulted;
using json::field;
using json::value_or_null;

// kUnit reads "image-alt" as ImageAlt through this table, and write_unit turns ImageAlt back into
// "image-alt" through the same one. An enumerator added to SemanticUnitKind needs a row here, or
// there is no word for either direction to find.
constexpr auto kUnitKind = json::words<SemanticUnitKind>({
    {"text", SemanticUnitKind::Text},
    {"control-value", SemanticUnitKind::ControlValue},
    {"image-alt", SemanticUnitKind::ImageAlt},
    {"content-attribute", SemanticUnitKind::ContentAttribute},
    {"url-attribute", SemanticUnitKind::UrlAttribute},
    {"structural-attribute", SemanticUnitKind::StructuralAttribute},
    {"state-attribute", SemanticUnitKind::StateAttribute},
});

constexpr auto kContainerKind = json::words<SemanticContainerKind>({
    {"table-row", SemanticContainerKind::TableRow},
    {"list-item", SemanticContainerKind::ListItem},
    {"tab-panel", SemanticContainerKind::TabPanel},
    {"article", SemanticContainerKind::Article},
    {"record", SemanticContainerKind::Record},
});

// There is no word for text that is neither fixed nor sticky. Such a paint has no anchor at all,
// and write_paint then leaves the key out.
constexpr auto kPaintAnchor = json::words<SemanticPaintAnchor>({
    {"fixed", SemanticPaintAnchor::Fixed},
    {"sticky", SemanticPaintAnchor::Sticky},
});

// Only the cause of a warning is held to a closed list. The code and message beside it are free
// strings that pass through as they are.
constexpr auto kWarningCause = json::words<SemanticWarningCause>({
    {"missing-from-frame-tree", SemanticWarningCause::MissingFromFrameTree},
    {"no-supported-dom-root", SemanticWarningCause::NoSupportedDomRoot},
    {"detached", SemanticWarningCause::Detached},
    {"navigated-during-capture", SemanticWarningCause::NavigatedDuringCapture},
    {"moved-during-capture", SemanticWarningCause::MovedDuringCapture},
    {"evaluation-failed", SemanticWarningCause::EvaluationFailed},
    {"unmounted-content", SemanticWarningCause::UnmountedContent},
    {"capture-truncated", SemanticWarningCause::CaptureTruncated},
    {"ambiguous-frame-identity", SemanticWarningCause::AmbiguousFrameIdentity},
});

// clang-format off
constexpr auto kTableHeader = json::lenient_record<SemanticTableHeader>("SemanticTableHeader",
    field("text", &SemanticTableHeader::text),
    field("path", &SemanticTableHeader::path));

// The order of these definitions matters, because each reader takes earlier ones as arguments:
// kTableHeader comes before kTableCell, kTableCell before kUnit, and kUnit before kCapture.
constexpr auto kTableCell = json::lenient_record<SemanticTableCellContext>("SemanticTableCellContext",
    field("tablePath", &SemanticTableCellContext::table_path),
    field("rowIndex", &SemanticTableCellContext::row_index),
    field("columnIndex", &SemanticTableCellContext::column_index),
    field("rowSpan", &SemanticTableCellContext::row_span),
    field("columnSpan", &SemanticTableCellContext::column_span),
    defaulted("rowHeaders", &SemanticTableCellContext::row_headers, kTableHeader),
    defaulted("columnHeaders", &SemanticTableCellContext::column_headers, kTableHeader));

// The edges are named here, while the Quads of a paint and of a frame slot go by position. A box
// with left 10, top 20, right 110 and bottom 40 is {"top": 20, "right": 110, "bottom": 40, "left":
// 10} in this form and [10, 20, 110, 40] in the other.
constexpr auto kRect = json::lenient_record<SemanticUnitRect>("SemanticUnitRect",
    field("top", &SemanticUnitRect::top),
    field("right", &SemanticUnitRect::right),
    field("bottom", &SemanticUnitRect::bottom),
    field("left", &SemanticUnitRect::left),
    field("fontSize", &SemanticUnitRect::font_size),
    defaulted("explicitGap", &SemanticUnitRect::explicit_gap));

// The record starts with clipped as false, which agrees with write_paint: it writes that key only
// when the flag is true.
constexpr auto kPaint = json::lenient_record<SemanticUnitPaint>("SemanticUnitPaint",
    field("textRect", &SemanticUnitPaint::text_rect),
    defaulted("clipped", &SemanticUnitPaint::clipped),
    field("anchor", &SemanticUnitPaint::anchor, kPaintAnchor),
    field("style", &SemanticUnitPaint::style));

// The record keeps what a unit may lack in optionals, and write_unit turns the empty ones into
// null. The heading level lands in a std::uint8_t, so the type is the only bound set on it here.
constexpr auto kUnit = json::lenient_record<RawSemanticUnit>("RawSemanticUnit",
    field("order", &RawSemanticUnit::order),
    field("kind", &RawSemanticUnit::kind, kUnitKind),
    field("sourceText", &RawSemanticUnit::source_text),
    field("domPath", &RawSemanticUnit::dom_path),
    field("textPath", &RawSemanticUnit::text_path),
    field("labelPath", &RawSemanticUnit::label_path),
    defaulted("shadowPath", &RawSemanticUnit::shadow_path),
    defaulted("landmarkAncestry", &RawSemanticUnit::landmark_ancestry),
    field("containerPath", &RawSemanticUnit::container_path),
    field("containerKind", &RawSemanticUnit::container_kind, kContainerKind),
    field("tableContext", &RawSemanticUnit::table_context, kTableCell),
    field("rendered", &RawSemanticUnit::rendered),
    field("ariaHidden", &RawSemanticUnit::aria_hidden),
    field("fontSize", &RawSemanticUnit::font_size),
    field("headingLevel", &RawSemanticUnit::heading_level),
    field("headingPath", &RawSemanticUnit::heading_path),
    field("rect", &RawSemanticUnit::rect, kRect),
    field("paint", &RawSemanticUnit::paint, kPaint));

// The "rect" of a slot is a positional Quad and needs no reader of its own. The key of the same
// name in a unit holds an object and goes through kRect, so the two are not interchangeable.
constexpr auto kFrameSlot = json::lenient_record<RawFrameSlot>("RawFrameSlot",
    field("order", &RawFrameSlot::order),
    field("path", &RawFrameSlot::path),
    defaulted("shadowPath", &RawFrameSlot::shadow_path),
    field("frameUrl", &RawFrameSlot::frame_url),
    field("frameName", &RawFrameSlot::frame_name),
    field("slotKey", &RawFrameSlot::slot_key),
    field("rendered", &RawFrameSlot::rendered),
    field("rect", &RawFrameSlot::rect));

constexpr auto kWarning = json::lenient_record<SemanticDomWarning>("SemanticDomWarning",
    field("code", &SemanticDomWarning::code),
    field("message", &SemanticDomWarning::message),
    field("path", &SemanticDomWarning::path),
    field("cause", &SemanticDomWarning::cause, kWarningCause),
    field("diagnostic", &SemanticDomWarning::diagnostic),
    field("frameUrl", &SemanticDomWarning::frame_url));

// Absence is expressed for the geometry as a whole, which the capture holds in an optional. Its
// four members are plain numbers and have no empty state.
constexpr auto kPageGeometry = json::lenient_record<SemanticPageGeometry>("SemanticPageGeometry",
    defaulted("viewport", &SemanticPageGeometry::viewport),
    defaulted("document", &SemanticPageGeometry::document),
    defaulted("scroll", &SemanticPageGeometry::scroll),
    defaulted("dpr", &SemanticPageGeometry::dpr));

// Of the three flags, captureSupported is the one that starts as true in the record; truncated and
// virtualOrderDeferred start as false.
constexpr auto kCapture = json::lenient_record<RawSemanticCapture>("RawSemanticCapture",
    defaulted("units", &RawSemanticCapture::units, kUnit),
    defaulted("frameSlots", &RawSemanticCapture::frame_slots, kFrameSlot),
    defaulted("warnings", &RawSemanticCapture::warnings, kWarning),
    defaulted("truncated", &RawSemanticCapture::truncated),
    defaulted("virtualOrderDeferred", &RawSemanticCapture::virtual_order_deferred),
    defaulted("captureSupported", &RawSemanticCapture::capture_supported),
    defaulted("title", &RawSemanticCapture::title),
    field("pageGeometry", &RawSemanticCapture::page_geometry, kPageGeometry));
// clang-format on

template <class T, class Write>
json::Value written_or_null(const std::optional<T>& item, Write write) {
  // A default-built Value is the null, so the key stays in the object. The writer runs only for a
  // present item, which is why the writers passed in take a plain reference and need no test for
  // absence.
  return item ? json::Value(write(*item)) : json::Value();
}

// Absence stays a nullopt here because the callers treat it differently: write_unit passes the
// result to value_or_null and gets a null, while write_paint and write_warning pass it to
// set_if_present and leave the key out.
template <class Enum, class Words>
std::optional<std::string_view> word_for(std::optional<Enum> value, const Words& words) {
  return value ? std::optional(words.name(*value)) : std::nullopt;
}

json::Object write_header(const SemanticTableHeader& header) {
  return {{"text", header.text}, {"path", header.path}};
}

json::Object write_table_cell(const SemanticTableCellContext& cell) {
  return {{"tablePath", cell.table_path},
          {"rowIndex", cell.row_index},
          {"columnIndex", cell.column_index},
          {"rowSpan", cell.row_span},
          {"columnSpan", cell.column_span},
          {"rowHeaders", array_of(cell.row_headers, write_header)},
          {"columnHeaders", array_of(cell.column_headers, write_header)}};
}

json::Object write_rect(const SemanticUnitRect& rect) {
  return {{"top", rect.top},   {"right", rect.right},        {"bottom", rect.bottom},
          {"left", rect.left}, {"fontSize", rect.font_size}, {"explicitGap", rect.explicit_gap}};
}

// Built key by key, since what is absent is left out. Clipped text in the box [10, 20, 110, 40],
// with no anchor or style, gives {"textRect": [10, 20, 110, 40], "clipped": true}. A paint with
// nothing set gives an empty object, which is distinct from the null that write_unit puts for a
// unit without a paint.
json::Object write_paint(const SemanticUnitPaint& paint) {
  json::Object object;
  if (paint.text_rect) object["textRect"] = array_of(*paint.text_rect);
  // A missing "clipped" therefore means false to whoever reads the output.
  if (paint.clipped) object["clipped"] = true;
  json::set_if_present(object, "anchor", word_for(paint.anchor, kPaintAnchor));
  json::set_if_present(object, "style", paint.style);
  return object;
}

// Each unit gets the same keys, whatever it lacks; only the inside of "paint" varies. A unit
// without a label or a heading still carries "labelPath": null and "headingPath": null, and a unit
// without a kind is written with "kind": null instead of being dropped.
json::Object write_unit(const RawSemanticUnit& unit) {
  return {{"order", unit.order},
          {"kind", value_or_null(word_for(unit.kind, kUnitKind))},
          {"sourceText", unit.source_text},
          {"domPath", unit.dom_path},
          {"textPath", unit.text_path},
          {"labelPath", value_or_null(unit.label_path)},
          {"shadowPath", array_of(unit.shadow_path)},
          {"landmarkAncestry", array_of(unit.landmark_ancestry)},
          {"containerPath", value_or_null(unit.container_path)},
          {"containerKind", value_or_null(word_for(unit.container_kind, kContainerKind))},
          {"tableContext", written_or_null(unit.table_context, write_table_cell)},
          {"rendered", value_or_null(unit.rendered)},
          {"ariaHidden", value_or_null(unit.aria_hidden)},
          {"fontSize", value_or_null(unit.font_size)},
          {"headingLevel", value_or_null(unit.heading_level)},
          {"headingPath", value_or_null(unit.heading_path)},
          {"rect", written_or_null(unit.rect, write_rect)},
          {"paint", written_or_null(unit.paint, write_paint)}};
}

// The rect is optional, so array_of cannot take it directly. The lambda unwraps it through
// written_or_null, which gives either the four numbers in Quad order or null.
json::Object write_frame_slot(const RawFrameSlot& slot) {
  return {{"order", slot.order},
          {"path", slot.path},
          {"shadowPath", array_of(slot.shadow_path)},
          {"frameUrl", value_or_null(slot.frame_url)},
          {"frameName", value_or_null(slot.frame_name)},
          {"slotKey", value_or_null(slot.slot_key)},
          {"rendered", value_or_null(slot.rendered)},
          {"rect", written_or_null(slot.rect, [](const Quad& quad) { return array_of(quad); })}};
}

// The code, message and path are written even when empty. The other three appear only when
// present, so a warning without them has exactly three keys.
json::Object write_warning(const SemanticDomWarning& warning) {
  json::Object object{{"code", warning.code}, {"message", warning.message}, {"path", warning.path}};
  json::set_if_present(object, "cause", word_for(warning.cause, kWarningCause));
  json::set_if_present(object, "diagnostic", warning.diagnostic);
  json::set_if_present(object, "frameUrl", warning.frame_url);
  return object;
}

json::Object write_page_geometry(const SemanticPageGeometry& geometry) {
  return {{"viewport", array_of(geometry.viewport)},
          {"document", array_of(geometry.document)},
          {"scroll", array_of(geometry.scroll)},
          {"dpr", geometry.dpr}};
}

}  // namespace

// The answer comes from a page, so a value that does not fit is handed back as a failed ReadResult
// for the caller to deal with.
json::ReadResult<RawSemanticCapture> read_semantic_capture(const json::Value& answer) {
  return kCapture(answer);
}

// Built from the record's members alone, so a key in the page's answer that no reader above names
// cannot reach the output. Units, slots and warnings keep the sequence of their vectors; nothing
// is sorted by "order" here.
json::Object to_json(const RawSemanticCapture& capture) {
  return {{"units", array_of(capture.units, write_unit)},
          {"frameSlots", array_of(capture.frame_slots, write_frame_slot)},
          {"warnings", array_of(capture.warnings, write_warning)},
          {"truncated", capture.truncated},
          {"virtualOrderDeferred", capture.virtual_order_deferred},
          {"captureSupported", capture.capture_supported},
          {"title", capture.title},
          {"pageGeometry", written_or_null(capture.page_geometry, write_page_geometry)}};
}

}  // namespace galvertine::retrieval
