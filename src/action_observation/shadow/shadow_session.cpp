#include "action_observation/shadow/shadow_session.h"

#include "logging/log.h"

namespace galvertine::action_observation {
namespace {

using protocol::BridgeErrorCode;
using protocol::OwnedReference;
using protocol::RpcError;

constexpr std::string_view kCdpLogTarget = "action_observation_v2::cdp";

Task<ObservationResult<OwnedReference>> expect_reference(protocol::RpcPeer& peer,
                                                         const protocol::BridgeReference& target,
                                                         std::string_view method, protocol::BridgeArgs args,
                                                         std::string_view complaint) {
  auto answer = co_await protocol::bridge_call_for_reference(peer, target, method, std::move(args), complaint);
  if (answer) co_return *std::move(answer);
  const bool is_other_value = answer.error().kind() == RpcError::Kind::UnexpectedValue;
  co_return fail(is_other_value ? ObservationError::protocol_error(complaint) : ObservationError(answer.error()));
}

}  // namespace

ObservationError::ObservationError(const RpcError& error)
    : text_(fmt::format("action observation v2 {}: {}",
                        error.kind() == RpcError::Kind::BridgeWire ? "wire value invalid" : "bridge failed",
                        error.text())) {}

ObservationError ObservationError::protocol_error(std::string_view text) {
  return ObservationError(fmt::format("action observation v2 protocol error: {}", text));
}

ShadowCdpSession::ShadowCdpSession(protocol::RpcPeer& peer, protocol::BridgeReference page, OwnedReference context,
                                   OwnedReference session)
    : peer_(peer.shared_from_this()), page_(std::move(page)), owned_(peer), session_(owned_.add(session.detach())) {
  owned_.add(context.detach());
}

Task<ObservationResult<ShadowCdpSession>> ShadowCdpSession::open(protocol::RpcPeer& peer,
                                                                 const protocol::BridgeReference& page) {
  auto context = CO_TRY(co_await expect_reference(peer, page, "context", {}, "expected a context reference"));
  auto reference =
      CO_TRY(co_await expect_reference(peer, context, "newCDPSession", {page}, "expected a CDP session reference"));
  ShadowCdpSession session(peer, page, std::move(context), std::move(reference));
  for (const std::string_view command : {"DOM.enable", "Accessibility.enable", "CSS.enable"}) {
    CO_TRY(co_await session.send_shadow_cdp(command));
  }
  CO_TRY(co_await session.send_shadow_cdp("DOM.getDocument", whole_document()));
  co_return std::move(session);
}

Task<ObservationResult<json::Value>> ShadowCdpSession::send_shadow_cdp(std::string_view method, json::Object params) {
  for (int attempt = 0;; ++attempt) {
    const base::Instant start = base::now();
    logging::debug(kCdpLogTarget, "shadow CDP request started", {{"method", method}, {"attempt", attempt}});
    auto answer = co_await protocol::cdp_send_lifecycle_aware(*peer_, page_, session_, method, params);
    const std::uint64_t elapsed_ms = base::to_millis(base::elapsed_since(start));
    if (answer) {
      logging::debug(kCdpLogTarget, "shadow CDP request completed",
                     {{"method", method}, {"attempt", attempt}, {"elapsed_ms", elapsed_ms}});
      co_return *std::move(answer);
    }
    const auto loss = protocol::map_bridge_error_code(answer.error());
    if (attempt > 0 || (loss != BridgeErrorCode::DocumentReplaced && loss != BridgeErrorCode::FrameDetached)) {
      logging::debug(kCdpLogTarget, "shadow CDP request failed",
                     {{"method", method},
                      {"attempt", attempt},
                      {"elapsed_ms", elapsed_ms},
                      {"lifecycle_failure", protocol::debug_form(loss)},
                      {"error", answer.error()}});
      co_return fail(ObservationError(answer.error()));
    }
    logging::debug(kCdpLogTarget,
                   "shadow CDP request hit a replaceable document boundary; retrying on the current page",
                   {{"method", method}, {"attempt", attempt}, {"elapsed_ms", elapsed_ms}, {"error", answer.error()}});
  }
}

Task<json::Value> ShadowCdpSession::read(std::string_view method, json::Object params) {
  auto answer = co_await send_shadow_cdp(method, std::move(params));
  if (answer) co_return *std::move(answer);
  note_failed_read();
  co_return json::Value();
}

}  // namespace galvertine::action_observation
