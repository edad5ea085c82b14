#include "retrieval/courier.h"

#include "async/pool.h"
#include "base/ids.h"
#include "logging/log.h"
#include "retrieval/semantic_capture.h"

namespace galvertine::retrieval {
namespace {

constexpr std::string_view kCourierLogTarget = "galvertine_runtime::retrieval_courier";

CaptureTask<SemanticPageCapture> attempt_capture(protocol::RpcPeer& peer, const protocol::BridgeReference& page) {
  RetrievalPageBridge bridge = CO_TRY(co_await RetrievalPageBridge::retain(peer, page));
  auto capture = co_await capture_semantic_dom(bridge);
  co_await bridge.release();
  co_return capture;
}

bool page_moved_on(const RetrievalCaptureError& error) {
  return error.interruption() == protocol::BridgeErrorCode::DocumentReplaced ||
         error.interruption() == protocol::BridgeErrorCode::FrameDetached;
}

json::Object write_frame_info(const protocol::PageCaptureFrame& frame) {
  json::Object info{{"id", frame.frame.id}, {"url", frame.url}, {"isMain", frame.is_main}};
  json::set_if_present(info, "ownerKey", frame.owner_key);
  if (frame.parent_frame) info["parentFrameId"] = frame.parent_frame->id;
  return info;
}

json::Object write_frame(const SemanticFrameCapture& entry) {
  return {{"frame", write_frame_info(entry.frame)},
          {"capture", entry.capture ? json::Value(to_json(*entry.capture)) : json::Value()},
          {"error", entry.capture ? json::Value() : json::Value(entry.capture.error())}};
}

json::Object write_document(const SemanticPageCapture& page, const RetrievalVisitState::Stamp& stamp) {
  return {{"url", page.url},
          {"pageVisitId", stamp.visit_id},
          {"sourcePageScopeId", stamp.scope_id},
          {"charGuard", kCharGuard},
          {"frames", json::array_of(page.frames, write_frame)}};
}

}  // namespace

RetrievalVisitState::Stamp RetrievalVisitState::visit(const std::string& url) {
  std::string& scope_id = scope_ids_[url];
  if (scope_id.empty()) scope_id = "scope_" + base::random_uuid_digits();
  if (visit_id_.empty() || url != last_url_) {
    last_url_ = url;
    visit_id_ = "visit_" + base::random_uuid_digits();
  }
  return {.visit_id = visit_id_, .scope_id = scope_id};
}

CaptureTask<json::Value> capture_retrieval_page(protocol::RpcPeer& peer, const protocol::BridgeReference& page,
                                                RetrievalVisitState& visits) {
  auto attempt = co_await attempt_capture(peer, page);
  if (!attempt && page_moved_on(attempt.error())) {
    logging::warn(kCourierLogTarget, "retrieval capture document changed; reacquiring the current main frame once",
                  {{"error", attempt.error().text()}});
    attempt = co_await attempt_capture(peer, page);
  }
  SemanticPageCapture captured = CO_TRY(std::move(attempt));
  auto stamp = visits.visit(captured.url);
  co_return co_await async::run_on_pool(
      [captured = std::move(captured), stamp = std::move(stamp)] { return write_document(captured, stamp); });
}

}  // namespace galvertine::retrieval
