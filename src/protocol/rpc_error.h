// How a request to the SDK fails.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/value.h"

namespace galvertine::protocol {

// A JSON value that is not a well-formed bridge value, or a slice that is not inside its attachment.
struct BridgeWireError {
  // The last is of an answer streamed to its reader as it arrived, which can only be decoded whole.
  enum class Kind { UnknownTag, InvalidField, ForbiddenKey, AttachmentSlice, StreamedWireName };

  Kind kind;
  std::string detail;

  std::string text() const;
};

// The "error" of a reply, in either direction.
struct RpcErrorBody {
  std::string code;
  std::string message;
  std::optional<json::Value> data;
};

class RpcError {
 public:
  enum class Kind { Closed, Transport, Protocol, Remote, BridgeWire, UnexpectedValue, InvalidLifecycleResponse };

  static RpcError closed(std::string detail) { return {Kind::Closed, std::move(detail)}; }
  static RpcError transport(std::string detail) { return {Kind::Transport, std::move(detail)}; }
  static RpcError protocol(std::string detail) { return {Kind::Protocol, std::move(detail)}; }
  static RpcError remote(RpcErrorBody body);
  static RpcError unexpected_value(std::string detail) { return {Kind::UnexpectedValue, std::move(detail)}; }
  static RpcError invalid_lifecycle_response(std::string detail) {
    return {Kind::InvalidLifecycleResponse, std::move(detail)};
  }
  RpcError(const BridgeWireError& error) : RpcError(Kind::BridgeWire, error.text()) {}

  Kind kind() const { return kind_; }
  // What the SDK answered; null unless the kind is Remote.
  const RpcErrorBody* remote_body() const { return remote_ ? &*remote_ : nullptr; }

  // Such as "remote RPC error BRIDGE_PAGE_CLOSED: the page is gone".
  std::string text() const;

 private:
  RpcError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  std::string detail_;
  std::optional<RpcErrorBody> remote_;
};

template <class T>
using RpcResult = Result<T, RpcError>;

// What the SDK reports as lost when a bridge request fails.
enum class BridgeErrorCode { PageCrashed, PageClosed, DocumentReplaced, FrameDetached, CdpSessionDetached };

// Nothing for every other failure.
std::optional<BridgeErrorCode> map_bridge_error_code(const RpcError& error);

// The words, in lower case, by which a failure says that the document a request ran in went away under it, as when a
// navigation replaces it. Playwright gives no code for that: its words, in any letter case, are all there is to go by.
std::span<const std::string_view> navigation_race_texts();
// Whether a failure says so.
bool mentions_navigation_race(std::string_view failure_text);
// Whether a failure holds one of `texts`, given in lower case, in any letter case.
bool mentions_any(std::string_view failure_text, std::span<const std::string_view> texts);

// Such as "page_crashed".
std::string_view text_form(BridgeErrorCode code);
// "None", or such as "Some(PageCrashed)".
std::string debug_form(std::optional<BridgeErrorCode> code);

}  // namespace galvertine::protocol
