#include "protocol/bridge_value.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "json/parse.h"
#include "json/record.h"

namespace galvertine::protocol {
namespace {

using Checked = Result<void, BridgeWireError>;

constexpr std::string_view kMarker = kBridgeWireNames[0];

constexpr auto kWrapperTags = json::words<BridgeKind>({
    {"reference", BridgeKind::Reference},
    {"function", BridgeKind::Function},
    {"undefined", BridgeKind::Undefined},
    {"bigint", BridgeKind::BigInt},
    {"nonFiniteNumber", BridgeKind::NonFiniteNumber},
    {"attachment", BridgeKind::Attachment},
    {"date", BridgeKind::Date},
    {"regexp", BridgeKind::RegExp},
    {"error", BridgeKind::Error},
});

auto invalid_field(std::string detail) {
  return fail(BridgeWireError{BridgeWireError::Kind::InvalidField, std::move(detail)});
}

// Copies the fields of one wrapper that its kind knows, checking each.
class WrapperFields {
 public:
  explicit WrapperFields(const json::Object& wrapper) : wrapper_(wrapper) {}

  bool has(std::string_view key) const { return wrapper_.contains(key); }

  Result<std::string_view, BridgeWireError> keep_string(std::string_view key) {
    if (!has(key)) return invalid_field(fmt::format("missing {}", key));
    const auto text = json::member(wrapper_, key).string();
    if (!text) return invalid_field(fmt::format("{} must be a string", key));
    kept_[key] = *text;
    return *text;
  }

  Checked keep_integer(std::string_view key) {
    const auto number = json::member(wrapper_, key).uint64();
    if (!number) return invalid_field(fmt::format("{} must be a non-negative integer", key));
    kept_[key] = *number;
    return {};
  }

  json::Object take_kept() { return std::move(kept_); }

 private:
  const json::Object& wrapper_;
  json::Object kept_;
};

Checked keep_payload(BridgeKind kind, WrapperFields& fields) {
  switch (kind) {
    case BridgeKind::Reference: {
      const std::string_view id = TRY(fields.keep_string("id"));
      const std::string_view object_kind = TRY(fields.keep_string("kind"));
      if (id.empty()) return invalid_field("reference id must not be empty");
      if (object_kind.empty()) return invalid_field("reference kind must not be empty");
      break;
    }
    case BridgeKind::Function: TRY(fields.keep_string("source")); break;
    case BridgeKind::BigInt:
    case BridgeKind::Date: TRY(fields.keep_string("value")); break;
    case BridgeKind::NonFiniteNumber: {
      const std::string_view word = TRY(fields.keep_string("value"));
      if (word != "Infinity" && word != "-Infinity" && word != "NaN") {
        return invalid_field("invalid non-finite number value");
      }
      break;
    }
    case BridgeKind::Attachment:
      TRY(fields.keep_integer("offset"));
      TRY(fields.keep_integer("length"));
      break;
    case BridgeKind::RegExp:
      TRY(fields.keep_string("source"));
      TRY(fields.keep_string("flags"));
      break;
    case BridgeKind::Error:
      TRY(fields.keep_string("name"));
      TRY(fields.keep_string("message"));
      if (fields.has("stack")) TRY(fields.keep_string("stack"));
      break;
    default: break;
  }
  return {};
}

Checked check_wrapper(json::Object& wrapper) {
  WrapperFields fields(wrapper);
  const std::string_view tag = TRY(fields.keep_string(kMarker));
  const auto kind = kWrapperTags.find(tag);
  if (!kind) return fail(BridgeWireError{BridgeWireError::Kind::UnknownTag, std::string(tag)});
  TRY(keep_payload(*kind, fields));
  wrapper = fields.take_kept();
  return {};
}

Checked check_value(json::Value& value);

Checked check_member(std::string_view key, json::Value& value) {
  if (std::ranges::find(kBridgeWireNames.begin() + 1, kBridgeWireNames.end(), key) != kBridgeWireNames.end()) {
    return fail(BridgeWireError{BridgeWireError::Kind::ForbiddenKey, std::string(key)});
  }
  return check_value(value);
}

// Finds the fault under the smallest key without sorting: an answer can hold a million objects, and faults are rare.
Checked check_plain_object(json::Object& object) {
  Checked first;
  std::string_view first_key;
  for (json::Member& member : object) {
    const std::string_view key = member.key();
    if (!first && key > first_key) continue;
    if (Checked checked = check_member(key, member.value()); !checked) {
      first = std::move(checked);
      first_key = key;
    }
  }
  return first;
}

Checked check_value(json::Value& value) {
  if (json::Object* object = value.if_object()) {
    return object->contains(kMarker) ? check_wrapper(*object) : check_plain_object(*object);
  }
  if (json::Array* elements = value.if_array()) {
    for (json::Value& element : *elements) TRY(check_value(element));
  }
  return {};
}

}  // namespace

json::Value encode_bridge_reference(const BridgeReference& reference) {
  return json::Object{{kMarker, "reference"}, {"id", reference.id}, {"kind", reference.kind}};
}

json::ReadResult<BridgeReference> decode_bridge_reference(const json::Value& value) {
  auto reference = TRY(map_error(decode_bridge_response(value), &BridgeWireError::text)).reference();
  if (!reference) return fail("expected a bridge reference");
  return *std::move(reference);
}

BridgeKind kind_of(json::View part) {
  if (!part.exists()) return BridgeKind::Undefined;
  if (part.object()) return kWrapperTags.find(part[kMarker].string_or("")).value_or(BridgeKind::Object);
  if (part.array()) return BridgeKind::Array;
  if (part.string()) return BridgeKind::String;
  if (part.boolean()) return BridgeKind::Bool;
  return part.is_null() ? BridgeKind::Null : BridgeKind::Number;
}

std::optional<BridgeReference> as_reference(json::View part) {
  if (kind_of(part) != BridgeKind::Reference) return std::nullopt;
  return BridgeReference{std::string(part["id"].string_or("")), std::string(part["kind"].string_or(""))};
}

BridgeValue bridge_function(std::string_view source) {
  return json::Object{{kMarker, "function"}, {"source", source}};
}

Result<BridgeValue, BridgeWireError> decode_bridge_response(json::Value value) {
  TRY(check_value(value));
  return BridgeValue(std::move(value));
}

Result<BridgeValue, BridgeWireError> decode_bridge_response(json::Value value, std::uint32_t wire_names_met) {
  if (wire_names_met == 0) return BridgeValue(std::move(value));
  return decode_bridge_response(std::move(value));
}

namespace {

// Written by the page scripts before the JSON text of an answer that the page would have garbled.
constexpr std::string_view kEncodedAnswerMark = std::string_view("\0galvertine-json\0", 17);

void drop_page_keys(json::Value& value) {
  if (json::Object* object = value.if_object()) {
    for (const std::string_view key : kBridgeWireNames) object->erase(key);
    for (json::Member& member : *object) drop_page_keys(member.value());
  } else if (json::Array* elements = value.if_array()) {
    for (json::Value& element : *elements) drop_page_keys(element);
  }
}

}  // namespace

RpcResult<json::Value> page_script_answer(json::Value wire) {
  const auto* text = wire.if_string();
  if (text == nullptr || !std::string_view(*text).starts_with(kEncodedAnswerMark)) return wire;
  auto answer = json::json_value_from_slice(std::string_view(*text).substr(kEncodedAnswerMark.size()));
  if (!answer) return fail(RpcError::unexpected_value("a page script answered unreadable JSON: " + answer.error()));
  drop_page_keys(*answer);
  return *std::move(answer);
}

Result<std::string_view, BridgeWireError> BridgeReply::attached_bytes() const {
  const std::uint64_t offset = value.view()["offset"].uint64().value();
  const std::uint64_t length = value.view()["length"].uint64().value();
  if (offset > attachment.size() || length > attachment.size() - offset) {
    return fail(BridgeWireError{BridgeWireError::Kind::AttachmentSlice,
                                fmt::format("{}+{} exceeds {} available bytes", offset, length, attachment.size())});
  }
  return std::string_view(attachment).substr(offset, length);
}

}  // namespace galvertine::protocol
