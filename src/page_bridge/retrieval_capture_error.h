// How the capture of a page for retrieval fails. The texts reach the SDK's user, so their wording is contract.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.h"
#include "protocol/rpc_error.h"

namespace galvertine::page_bridge {

class RetrievalCaptureError {
 public:
  enum class Kind { BridgeFailed, Interrupted, Detailed, UnsupportedSchema, InvalidResponse };

  // Interrupted when the SDK reports the page, its document, a frame or a CDP session as lost; otherwise BridgeFailed.
  RetrievalCaptureError(const protocol::RpcError& error);
  static RetrievalCaptureError bridge_failed(std::string_view message);
  static RetrievalCaptureError interrupted(protocol::BridgeErrorCode reason, std::string_view message);
  // The service's refusal on grounds of its content policy, with its error body. Shown without a prefix.
  static RetrievalCaptureError detailed(std::string message, json::Value detail);
  static RetrievalCaptureError unsupported_schema(std::span<const std::string> locations);
  // `what` names what was missing or malformed, such as "retained Frame".
  static RetrievalCaptureError invalid_response(std::string_view what);

  Kind kind() const { return kind_; }
  // Present exactly when the kind is Interrupted.
  std::optional<protocol::BridgeErrorCode> interruption() const { return interruption_; }
  // Empty unless the kind is UnsupportedSchema.
  const std::vector<std::string>& schema_locations() const { return schema_locations_; }
  // Null unless the kind is Detailed.
  const json::Value& detail() const { return detail_; }
  const std::string& text() const { return text_; }

 private:
  RetrievalCaptureError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::optional<protocol::BridgeErrorCode> interruption_;
  std::vector<std::string> schema_locations_;
  json::Value detail_;
  std::string text_;
};

}  // namespace galvertine::page_bridge
