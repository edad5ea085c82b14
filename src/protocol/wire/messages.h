// The JSON-RPC 2.0 messages in frame headers. The SDK numbers its requests; the runtime names its own "b:<n>".
// Everything here is pure, and safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "json/value.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_error.h"
#include "protocol/wire/answer_forms.h"
#include "protocol/wire/frame.h"

namespace galvertine::protocol {

// Chrome describes a DOM tree with two levels of JSON for each level of elements.
inline constexpr std::size_t kMaxHeaderDepth = 512;

// In both, absent params are null.
struct RpcRequest {
  std::int64_t id = 0;
  std::string method;
  json::Value params;
  std::string attachment;
};

struct RpcNotification {
  std::string method;
  json::Value params;
  std::string attachment;
};

// The SDK's reply to a request of the runtime.
struct RpcResponse {
  std::string id;
  // A Remote error when the SDK refused, and a BridgeWire error when its result is not a bridge value.
  RpcResult<BridgeReply> answer;
};

using IncomingMessage = std::variant<RpcRequest, RpcNotification, RpcResponse>;

// A failure is a protocol violation, which ends the connection. The answers that `forms` names are read in their form.
RpcResult<IncomingMessage> decode_message(TransportFrame frame, AnswerForms* forms = nullptr);

std::string encode_request(std::string_view id, std::string_view method, const json::Object& params);
std::string encode_notification(std::string_view method, const json::Object& params);
std::string encode_success(std::int64_t id, const json::Value& result);
std::string encode_failure(std::int64_t id, const RpcErrorBody& error);

}  // namespace galvertine::protocol
