#include "action_observation/shadow/page_capture.h"

#include "action_observation/log_target.h"
#include "async/pool.h"
#include "logging/log.h"

namespace galvertine::action_observation {
namespace {

constexpr std::string_view kCaptureCommand = "DOMSnapshot.captureSnapshot";

json::Object capture_params() {
  return {{"computedStyles", json::array_of(kSnapshotStyles)}, {"includeDOMRects", true}};
}

Task<std::shared_ptr<const PageSnapshot>> decode(json::Value answer) {
  return async::run_on_pool(
      [answer = std::move(answer)]() mutable { return std::make_shared<const PageSnapshot>(std::move(answer)); });
}

// The accessibility tree is not kept. Asking brings it up to date for the reads of single targets.
Task<ObservationResult<json::Value>> request_capture(ShadowCdpSession& session) {
  json::Value snapshot = CO_TRY(co_await session.send_shadow_cdp(kCaptureCommand, capture_params()));
  CO_TRY(co_await session.send_shadow_cdp("Accessibility.getFullAXTree", {}, protocol::AnswerForm::Outline));
  co_return std::move(snapshot);
}

}  // namespace

Task<std::shared_ptr<const PageSnapshot>> capture_shadow_snapshot(ShadowCdpSession& session, std::string_view name) {
  auto answer = co_await session.within(kCaptureTimeout, request_capture(session));
  if (!answer) {
    logging::debug(kLogTarget, fmt::format("shadow {} capture timed out", name));
    co_return nullptr;
  }
  if (!*answer) {
    session.note_failed_read();
    logging::debug(kLogTarget, fmt::format("shadow {} capture failed", name), {{"error", answer->error()}});
    co_return nullptr;
  }
  co_return co_await decode(**std::move(answer));
}

Task<std::shared_ptr<const PageSnapshot>> capture_action_snapshot(ShadowCdpSession& session) {
  auto answer = co_await session.within(kCaptureTimeout, session.read(kCaptureCommand, capture_params()));
  if (!answer || answer->is_null()) co_return nullptr;
  co_return co_await decode(*std::move(answer));
}

Task<DomMirror> seed_mirror(ShadowCdpSession& session) {
  auto answer = co_await session.within(kCaptureTimeout, session.read("DOM.getDocument", whole_document()));
  if (!answer || answer->is_null()) {
    logging::debug(kLogTarget, "change-log getDocument seed failed");
    co_return DomMirror();
  }
  co_return co_await async::run_on_pool([tree = *std::move(answer)] { return DomMirror(json::View(tree)["root"]); });
}

}  // namespace galvertine::action_observation
