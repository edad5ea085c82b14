/*
 * Opens the observer's CDP session over the SDK bridge, sends commands on it and gives the SDK's
 * objects back when the session goes away. open() obtains a browser context and then a CDP session
 * and puts both into `owned_` in that order; the destructor and move assignment hand that list,
 * reversed, to a detached task. Commands go through send_shadow_cdp(), which repeats a request
 * once when the document changed under it, and read() turns a failure into a null value and a
 * count. A moved-from session owns nothing and has no peer, so it can only be destroyed or
 * assigned to.
 */
#include "action_observation/shadow/shadow_session.h"

#include <algorithm>

#include "async/spawn.h"
#include "logging/log.h"

namespace galvertine::action_observation {
namespace {

using protocol::BridgeErrorCode;
using protocol::OwnedReference;
using protocol::RpcError;

constexpr std::string_view kCdpLogTarget = "action_observation_v2::cdp";
constexpr base::Duration kReleaseTimeout = 2s;

// Whatever the SDK answers, if it answers in time, the objects are given up.
Task<> release_reference_task(std::shared_ptr<protocol::RpcPeer> peer, std::vector<protocol::BridgeReference> owned) {
  // The task may outlive the session that started it, so it has its own share of the peer and its
  // own list. The time limit keeps an SDK that never answers from holding the peer for good.
  co_await async::ignore_result(async::with_timeout(kReleaseTimeout, protocol::bridge_release(*peer, owned)));
}

Task<ObservationResult<OwnedReference>> expect_reference(protocol::RpcPeer& peer,
                                                         const protocol::BridgeReference& target,
                                                         std::string_view method, protocol::BridgeArgs args,
                                                         std::string_view complaint) {
  auto answer = co_await protocol::bridge_call_for_reference(peer, target, method, std::move(args), complaint);
  if (answer) co_return *std::move(answer);
  // An answer that is no reference counts as a breach of the protocol and is reported with the
  // caller's complaint; any other failure keeps the bridge's own text.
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

// detach() takes the reference away from `context`, so from here on `owned_` alone decides when it
// is released.
ShadowCdpSession::ShadowCdpSession(protocol::RpcPeer& peer, protocol::BridgeReference page, OwnedReference context)
    : peer_(peer.shared_from_this()), page_(std::move(page)), owned_{context.detach()} {}

// The exchange leaves `other.owned_` empty, which stops the destructor of `other` from releasing
// objects that now belong here. The count of failed reads carries on from the same number.
ShadowCdpSession::ShadowCdpSession(ShadowCdpSession&& other) noexcept
    : peer_(std::move(other.peer_)),
      page_(std::move(other.page_)),
      owned_(std::exchange(other.owned_, {})),
      session_(std::move(other.session_)),
      failed_reads_(other.failed_reads_) {}

ShadowCdpSession& ShadowCdpSession::operator=(ShadowCdpSession&& other) noexcept {
  // Without this check a self-assignment would release objects that are still in use.
  if (this == &other) return *this;
  // Has to run before `peer_` is replaced: the old objects are released through the peer they came
  // from.
  release_in_background();
  peer_ = std::move(other.peer_);
  page_ = std::move(other.page_);
  owned_ = std::exchange(other.owned_, {});
  session_ = std::move(other.session_);
  failed_reads_ = other.failed_reads_;
  return *this;
}

ShadowCdpSession::~ShadowCdpSession() {
  release_in_background();
}

// The CDP session first, then the context it was made in.
void ShadowCdpSession::release_in_background() {
  if (owned_.empty()) return;
  // After a complete open() this turns {context, CDP session} into {CDP session, context}. When
  // open() stopped early, the list may hold the context alone.
  std::ranges::reverse(owned_);
  // The exchange empties the list, so a later call finds nothing to release a second time.
  async::spawn_detached(release_reference_task(peer_, std::exchange(owned_, {})));
}

Task<ObservationResult<ShadowCdpSession>> ShadowCdpSession::open(protocol::RpcPeer& peer,
                                                                 const protocol::BridgeReference& page) {
  // The session holds the context from here on, so that it is released in time also when the rest fails.
  ShadowCdpSession session(
      peer, page, CO_TRY(co_await expect_reference(peer, page, "context", {}, "expected a context reference")));
  // front() is the context, which the constructor put there. If this call fails, the early return
  // destroys `session` and so releases the context.
  auto reference = CO_TRY(co_await expect_reference(peer, session.owned_.front(), "newCDPSession", {page},
                                                    "expected a CDP session reference"));
  // The reference is kept twice: in `owned_` to be released, and in `session_` to send commands
  // with.
  session.session_ = session.owned_.emplace_back(reference.detach());
  // DOM has to come before CSS, because Chrome refuses CSS.enable while the DOM domain is off.
  for (const std::string_view command : {"DOM.enable", "Accessibility.enable", "CSS.enable"}) {
    CO_TRY(co_await session.send_shadow_cdp(command));
  }
  // The answer only makes Chrome report changes to the nodes it holds, so it is checked and not built; a page too deep
  // to be described whole is watched as deep as it can be. Whoever needs the whole tree reads it again and finds out
  // that it cannot.
  constexpr auto kOutline = protocol::AnswerForm::Outline;
  // Any failure leads to the bounded request, not only too great a depth; if that fails as well,
  // so does open().
  if (!co_await session.send_shadow_cdp("DOM.getDocument", whole_document(), kOutline)) {
    CO_TRY(co_await session.send_shadow_cdp("DOM.getDocument", bounded_document(), kOutline));
  }
  // The move empties the local session, so its destructor releases nothing.
  co_return std::move(session);
}

Task<ObservationResult<json::Value>> ShadowCdpSession::send_shadow_cdp(std::string_view method, json::Object params,
                                                                       protocol::ExpectedAnswer expected) {
  for (int attempt = 0;; ++attempt) {
    const base::Instant start = base::now();
    logging::debug(kCdpLogTarget, "shadow CDP request started", {{"method", method}, {"attempt", attempt}});
    // `params` is not moved from, because a second attempt sends it again.
    auto answer = co_await protocol::cdp_send_lifecycle_aware(*peer_, page_, session_, method, params, expected);
    const std::uint64_t elapsed_ms = base::to_millis(base::elapsed_since(start));
    if (answer) {
      logging::debug(kCdpLogTarget, "shadow CDP request completed",
                     {{"method", method}, {"attempt", attempt}, {"elapsed_ms", elapsed_ms}});
      co_return *std::move(answer);
    }
    const auto loss = protocol::map_bridge_error_code(answer.error());
    // Only a replaced document or a detached frame on attempt 0 falls through to another round.
    // The same loss on attempt 1 ends here, so a request is sent at most twice, with no pause in
    // between.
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
  // The null returned below does not say that the command failed; the count does.
  note_failed_read();
  co_return json::Value();
}

}  // namespace galvertine::action_observation
