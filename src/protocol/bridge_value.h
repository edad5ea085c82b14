// The values that cross the bridge: plain JSON, and nine kinds that JSON cannot carry, which travel as objects marked
// with the key "$galvertineBridge". A value is held in that wire form, so sending or reading one converts nothing.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/read.h"
#include "json/value.h"
#include "json/view.h"
#include "protocol/rpc_error.h"

namespace galvertine::protocol {

// Names an object in the SDK process, which lives until "bridge/release" names it. Plain data: see OwnedReference.
struct BridgeReference {
  std::string id;
  std::string kind;

  bool operator==(const BridgeReference&) const = default;
};

enum class BridgeKind {
  Null,
  Bool,
  Number,
  String,
  Reference,
  Function,
  Undefined,
  BigInt,
  NonFiniteNumber,
  Attachment,
  Date,
  RegExp,
  Error,
  Array,
  Object,
};

json::Value encode_bridge_reference(const BridgeReference& reference);
// The reader of a record's field that holds a reference.
json::ReadResult<BridgeReference> decode_bridge_reference(const json::Value& value);

// These look at any part of a bridge value. A missing part is Undefined.
BridgeKind kind_of(json::View part);
std::optional<BridgeReference> as_reference(json::View part);

class BridgeValue {
 public:
  BridgeValue() = default;

  // For what the runtime spells out itself: texts, numbers, references and JSON with fixed keys. JSON that came from a
  // page or from the service goes through decode_bridge_response().
  BridgeValue(const char* text) : wire_(text) {}
  BridgeValue(std::string_view text) : wire_(json::Value(text)) {}
  BridgeValue(const std::string& text) : BridgeValue(std::string_view(text)) {}
  template <class Number>
    requires std::is_arithmetic_v<Number>
  BridgeValue(Number number) : wire_(number) {}
  template <class Json>
    requires std::same_as<Json, json::Value> || std::same_as<Json, json::Object> || std::same_as<Json, json::Array>
  BridgeValue(Json wire) : wire_(std::move(wire)) {}
  template <std::convertible_to<const BridgeReference&> Reference>
  BridgeValue(const Reference& reference) : wire_(encode_bridge_reference(reference)) {}

  BridgeKind kind() const { return kind_of(wire_); }
  bool is_null_or_undefined() const { return kind() == BridgeKind::Null || kind() == BridgeKind::Undefined; }
  std::optional<BridgeReference> reference() const { return as_reference(wire_); }
  std::optional<std::string_view> string() const [[clang::lifetimebound]] { return view().string(); }

  // The wire form.
  json::View view() const [[clang::lifetimebound]] { return wire_; }
  const json::Value& json() const& { return wire_; }
  json::Value json() && { return std::move(wire_); }

 private:
  json::Value wire_;
};

using BridgeArgs = std::vector<BridgeValue>;

// A function for the SDK or the page to run, such as the first argument of "evaluate".
BridgeValue bridge_function(std::string_view source);

// Checks every wrapper and drops its unknown keys, and refuses the keys "__proto__", "prototype" and "constructor". Of
// several faults it reports the first in ascending key order.
Result<BridgeValue, BridgeWireError> decode_bridge_response(json::Value value);

// The member names without which a value is plain data, for a parse to watch for.
inline constexpr std::array<std::string_view, 4> kBridgeWireNames = {"$galvertineBridge", "__proto__", "prototype",
                                                                     "constructor"};

// The same for a value whose parse watched for kBridgeWireNames. When it met none of them, decoding would change
// nothing, and the value is not walked: an answer can hold a million objects.
Result<BridgeValue, BridgeWireError> decode_bridge_response(json::Value value, std::uint32_t wire_names_met);

// A page script's answer as the script meant it. Where the page had replaced what the SDK's serializer calls, the
// script answers JSON text after a mark instead; that text is read back here, and, as the SDK does with a page's
// objects, the keys "__proto__", "prototype", "constructor" and "$galvertineBridge" are dropped from it. Any other
// value is returned as it is. Text that cannot be read fails as an unexpected value.
RpcResult<json::Value> page_script_answer(json::Value wire);

// The SDK's answer to a request.
struct BridgeReply {
  BridgeValue value;
  std::string attachment;

  // The bytes that `value` names. It must be of the Attachment kind.
  Result<std::string_view, BridgeWireError> attached_bytes() const [[clang::lifetimebound]];
};

}  // namespace galvertine::protocol
