#include "protocol/rpc_error.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"

namespace galvertine::protocol {
namespace {

struct LossNames {
  BridgeErrorCode code;
  std::string_view sdk_code;
  std::string_view text;
  std::string_view debug;
};

constexpr auto kLosses = std::to_array<LossNames>({
    {BridgeErrorCode::PageCrashed, "BRIDGE_PAGE_CRASHED", "page_crashed", "PageCrashed"},
    {BridgeErrorCode::PageClosed, "BRIDGE_PAGE_CLOSED", "page_closed", "PageClosed"},
    {BridgeErrorCode::DocumentReplaced, "BRIDGE_DOCUMENT_REPLACED", "document_replaced", "DocumentReplaced"},
    {BridgeErrorCode::FrameDetached, "BRIDGE_FRAME_DETACHED", "frame_detached", "FrameDetached"},
    {BridgeErrorCode::CdpSessionDetached, "BRIDGE_CDP_SESSION_DETACHED", "cdp_session_detached", "CdpSessionDetached"},
});

constexpr std::array<std::string_view, 3> kNavigationRaceTexts{
    "execution context was destroyed",
    "most likely because of a navigation",
    "cannot find context with specified id",
};

const LossNames& names_of(BridgeErrorCode code) {
  return *std::ranges::find(kLosses, code, &LossNames::code);
}

}  // namespace

std::string BridgeWireError::text() const {
  switch (kind) {
    case Kind::UnknownTag: return "unknown bridge wire tag: " + detail;
    case Kind::InvalidField: return "invalid bridge wire field: " + detail;
    case Kind::ForbiddenKey: return "forbidden bridge object key: " + detail;
    case Kind::AttachmentSlice: return "bridge attachment slice " + detail;
    case Kind::StreamedWireName: return "streamed bridge answer holds the bridge wire name " + detail;
  }
  std::unreachable();
}

RpcError RpcError::remote(RpcErrorBody body) {
  RpcError error(Kind::Remote, {});
  error.remote_ = std::move(body);
  return error;
}

std::string RpcError::text() const {
  switch (kind_) {
    case Kind::Closed: return "RPC peer is closed: " + detail_;
    case Kind::Transport: return "RPC transport failed: " + detail_;
    case Kind::Protocol: return "RPC protocol violation: " + detail_;
    case Kind::Remote: return fmt::format("remote RPC error {}: {}", remote_->code, remote_->message);
    case Kind::BridgeWire: return detail_;
    case Kind::UnexpectedValue: return "bridge returned an unexpected value: " + detail_;
    case Kind::InvalidLifecycleResponse: return "bridge returned an invalid lifecycle response: " + detail_;
  }
  std::unreachable();
}

std::optional<BridgeErrorCode> map_bridge_error_code(const RpcError& error) {
  const RpcErrorBody* body = error.remote_body();
  if (body == nullptr) return std::nullopt;
  const auto loss = std::ranges::find(kLosses, body->code, &LossNames::sdk_code);
  return loss != kLosses.end() ? std::optional(loss->code) : std::nullopt;
}

std::span<const std::string_view> navigation_race_texts() {
  return kNavigationRaceTexts;
}

bool mentions_navigation_race(std::string_view failure_text) {
  return mentions_any(failure_text, kNavigationRaceTexts);
}

bool mentions_any(std::string_view failure_text, std::span<const std::string_view> texts) {
  const std::string lower = base::to_ascii_lower(failure_text);
  return std::ranges::any_of(texts, [&](std::string_view text) { return lower.contains(text); });
}

std::string_view text_form(BridgeErrorCode code) {
  return names_of(code).text;
}

std::string debug_form(std::optional<BridgeErrorCode> code) {
  return code ? fmt::format("Some({})", names_of(*code).debug) : "None";
}

}  // namespace galvertine::protocol
