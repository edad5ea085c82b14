#include "perception/merge/frame_nodes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numbers.h"
#include "json/writer.h"
#include "page_scan/snapshot/node_fields.h"

namespace galvertine::perception {
namespace {

using json::RawMember;

constexpr std::string_view kRootKey = "__root__";
constexpr std::string_view kFrameRootStep = "/F>html";
// Left out of a record when it is zero.
constexpr std::string_view kDocumentIndex = "di";

bool is_property_root(std::string_view field) {
  return field == "propertyRoot" || field == "windowPropertyRoot";
}

std::uint64_t document_index_in(std::span<const RawMember> fields) {
  return json::raw_uint64(json::find_raw(fields, kDocumentIndex)).value_or(0);
}

std::optional<double> offset_along(std::string_view edge, base::Point offset) {
  if (edge == "x" || edge == "left" || edge == "right") return offset.x;
  if (edge == "y" || edge == "top" || edge == "bottom") return offset.y;
  return std::nullopt;
}

void append_moved_rect(std::string& text, std::span<const RawMember> rect, base::Point offset) {
  text += '{';
  for (const auto& [name, value] : rect) {
    json::begin_raw_member(text, name);
    const auto delta = offset_along(name, offset);
    const auto number = delta ? base::parse_double(value) : std::nullopt;
    if (number && std::isfinite(*number + *delta)) {
      text += json::to_string(*number + *delta);
    } else {
      text += value;
    }
  }
  text += '}';
}

std::optional<double> rect_number(std::span<const RawMember> rect, std::string_view name) {
  const auto number = base::parse_double(json::find_raw(rect, name));
  return number && std::isfinite(*number) ? number : std::nullopt;
}

// A frame shown turned, scaled or in perspective: the rect becomes the bounds of its mapped corners, edge by edge.
void append_mapped_rect(std::string& text, std::span<const RawMember> rect, const base::PlaneMap& content) {
  const auto x = rect_number(rect, "x");
  const auto y = rect_number(rect, "y");
  const auto width = rect_number(rect, "width");
  const auto height = rect_number(rect, "height");
  if (!x || !y || !width || !height) return append_moved_rect(text, rect, content.origin);
  const base::Bounds box = content.bounds_of({{*x, *y}, {*width, *height}});
  const auto edge = [&](std::string_view name) -> std::optional<double> {
    if (name == "x" || name == "left") return box.origin.x;
    if (name == "y" || name == "top") return box.origin.y;
    if (name == "right") return box.origin.x + box.size.x;
    if (name == "bottom") return box.origin.y + box.size.y;
    if (name == "width") return box.size.x;
    if (name == "height") return box.size.y;
    return std::nullopt;
  };
  text += '{';
  for (const auto& [name, value] : rect) {
    json::begin_raw_member(text, name);
    const auto number = edge(name);
    if (number && std::isfinite(*number)) {
      text += json::to_string(*number);
    } else {
      text += value;
    }
  }
  text += '}';
}

}  // namespace

FrameNodes::FrameNodes(std::span<const RawMember> nodes, FramePlacement placement) : placement_(std::move(placement)) {
  keys_.reserve(nodes.size());
  for (const RawMember& node : nodes) keys_.insert(node.name);
}

void FrameNodes::append_key(std::string& text, std::string_view key) const {
  text.append(placement_.host_key).append(kFrameRootStep);
  if (key != kRootKey) text.append("/").append(key);
}

bool FrameNodes::append_reference(std::string& text, std::string_view key) const {
  if (!keys_.contains(key)) return false;
  text += '"';
  append_key(text, key);
  text += '"';
  return true;
}

std::string FrameNodes::qualify_key(std::string_view key) const {
  std::string qualified;
  append_key(qualified, key);
  return qualified;
}

std::optional<std::string> FrameNodes::qualify_reference(std::string_view key) const {
  std::string reference;
  if (!append_reference(reference, key)) return std::nullopt;
  return reference;
}

MergeResult<void> FrameNodes::append_references(std::string& text, std::span<const std::string_view> references) const {
  text += '[';
  for (const std::string_view reference : references) {
    const auto key = json::raw_string(reference);
    if (!key) return fail("node reference array is invalid");
    json::begin_raw_element(text);
    if (!append_reference(text, *key)) return fail("node reference array is unresolved");
  }
  text += ']';
  return {};
}

MergeResult<void> FrameNodes::append_field(std::string& text, const RawMember& field) const {
  const auto [name, value] = field;
  if (is_property_root(name) && !placement_.object_offset) return {};
  json::begin_raw_member(text, name);

  if (page_scan::is_node_reference(name) && value != "null") {
    const auto key = json::raw_string(value);
    if (!key) return fail("node reference is invalid");
    if (!append_reference(text, *key)) return fail("node reference is unresolved");
  } else if (page_scan::is_node_list(name) && value.starts_with('[')) {
    return append_references(text, json::raw_elements(value).value());
  } else if (name == "rect" && value.starts_with('{')) {
    const auto rect = json::raw_members(value).value();
    const base::PlaneMap& content = placement_.content;
    if (content.is_translation()) {
      append_moved_rect(text, rect, content.origin);
    } else {
      append_mapped_rect(text, rect, content);
    }
  } else if (const auto root = is_property_root(name) ? json::raw_uint64(value) : std::nullopt) {
    text += std::to_string(base::saturating_add(*root, *placement_.object_offset));
  } else {
    text += value;
  }
  return {};
}

MergeResult<std::string> FrameNodes::qualify_record(const RawMember& node) {
  const auto fields = json::raw_members(node.value);
  if (!fields) return fail("child node record is invalid");
  const bool is_root = node.name == kRootKey;

  std::string text = "{";
  text.reserve(node.value.size() + 4 * placement_.host_key.size());
  for (const RawMember& field : *fields) {
    if (field.name == kDocumentIndex) continue;
    if (is_root && field.name == "frameHostKey") {
      // Replaced by the owner's key below, but what the frame wrote must still name one of its nodes.
      std::string unused;
      TRY(append_field(unused, field));
      continue;
    }
    TRY(append_field(text, field));
  }
  if (is_root) {
    json::begin_raw_member(text, "frameHostKey");
    json::append_raw_string(text, placement_.host_key);
  }
  const std::uint64_t document_index = base::saturating_add(document_index_in(*fields), placement_.document_index);
  next_document_index_ = std::max(next_document_index_, base::saturating_add(document_index, 1));
  json::begin_raw_member(text, kDocumentIndex);
  text.append(std::to_string(document_index)).push_back('}');
  return text;
}

std::uint64_t next_document_index(std::span<const RawMember> nodes) {
  std::uint64_t largest = 0;
  for (const RawMember& node : nodes) {
    // Few records have the field, and looking for its name is far cheaper than taking a record apart.
    if (!node.value.contains(R"(di")")) continue;
    if (const auto fields = json::raw_members(node.value)) largest = std::max(largest, document_index_in(*fields));
  }
  return base::saturating_add(largest, 1);
}

std::optional<std::string> without_property_roots(std::string_view record) {
  const auto fields = json::raw_members(record);
  if (!fields || std::ranges::none_of(*fields, is_property_root, &RawMember::name)) return std::nullopt;
  std::string text = "{";
  for (const auto& [name, value] : *fields) {
    if (is_property_root(name)) continue;
    json::begin_raw_member(text, name);
    text += value;
  }
  text += '}';
  return text;
}

}  // namespace galvertine::perception
