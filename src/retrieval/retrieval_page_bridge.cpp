#include "retrieval/retrieval_page_bridge.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "async/oneshot.h"
#include "async/spawn.h"
#include "protocol/bridge.h"

namespace galvertine::retrieval {
namespace {

using protocol::BridgeErrorCode;
using protocol::PageCaptureFrame;
using protocol::PageCaptureState;
using protocol::PageCaptureStatus;

auto interrupted(BridgeErrorCode reason, std::string_view message) {
  return fail(RetrievalCaptureError::interrupted(reason, message));
}

CaptureResult<void> check_alive(const PageCaptureState& state) {
  switch (state.status) {
    case PageCaptureStatus::Active: return {};
    case PageCaptureStatus::Crashed:
      return interrupted(BridgeErrorCode::PageCrashed, "the page renderer crashed and the page was retired");
    case PageCaptureStatus::Closed: return interrupted(BridgeErrorCode::PageClosed, "the page closed before capture");
  }
  std::unreachable();
}

CaptureResult<void> check_capturable(const PageCaptureState& state) {
  TRY(check_alive(state));
  if (std::ranges::none_of(state.frames, &PageCaptureFrame::is_main)) {
    return fail(RetrievalCaptureError::invalid_response("page capture main frame"));
  }
  return {};
}

// A frame that was added meanwhile is no change: it is merely not part of the capture.
CaptureResult<void> check_unchanged(const PageCaptureState& before, const PageCaptureState& after) {
  TRY(check_alive(after));
  if (after.page_generation != before.page_generation || after.url != before.url) {
    return interrupted(BridgeErrorCode::DocumentReplaced, "the main document changed before capture completed");
  }
  for (const PageCaptureFrame& captured : before.frames) {
    const auto now = std::ranges::find_if(
        after.frames, [&](const PageCaptureFrame& candidate) { return candidate.frame.id == captured.frame.id; });
    if (now == after.frames.end()) {
      return interrupted(BridgeErrorCode::FrameDetached, "a captured frame detached before capture completed");
    }
    if (now->generation != captured.generation || now->is_main != captured.is_main) {
      return interrupted(BridgeErrorCode::DocumentReplaced, "a frame document changed before capture completed");
    }
  }
  return {};
}

struct OwnedState {
  PageCaptureState state;
  protocol::ReleaseList frame_references;
};

Task<> deliver_state(std::shared_ptr<protocol::RpcPeer> peer, protocol::BridgeReference page,
                     async::OneshotSender<CaptureResult<OwnedState>> caller) {
  auto state = co_await protocol::request_page_capture_state(*peer, page);
  if (!state) {
    caller.send(fail(state.error()));
    co_return;
  }
  protocol::ReleaseList frame_references(*peer);
  for (const PageCaptureFrame& frame : state->frames) frame_references.add(frame.frame);
  caller.send(OwnedState{*std::move(state), std::move(frame_references)});
}

// The request outlives a caller that is cancelled, so that the frames of its late answer are released too.
CaptureTask<OwnedState> fetch_state(protocol::RpcPeer& peer, const protocol::BridgeReference& page) {
  auto [sender, answer] = async::make_oneshot<CaptureResult<OwnedState>>();
  async::spawn_detached(deliver_state(peer.shared_from_this(), page, std::move(sender)));
  auto delivered = co_await answer.receive();
  if (!delivered) co_return fail(peer.close_reason());
  co_return *std::move(delivered);
}

// For a state that is not retained. Unlike a ReleaseList, it also sends an empty list.
Task<> release_frames(protocol::RpcPeer& peer, OwnedState& owned) {
  std::ignore = co_await protocol::bridge_release(peer, owned.frame_references.detach());
}

}  // namespace

RetrievalPageBridge::RetrievalPageBridge(protocol::RpcPeer& peer, protocol::BridgeReference page,
                                         PageCaptureState retained, protocol::ReleaseList frame_references)
    : peer_(peer.shared_from_this()),
      page_(std::move(page)),
      retained_(std::move(retained)),
      frame_references_(std::move(frame_references)) {}

CaptureTask<RetrievalPageBridge> RetrievalPageBridge::retain(protocol::RpcPeer& peer, protocol::BridgeReference page) {
  OwnedState owned = CO_TRY(co_await fetch_state(peer, page));
  if (auto capturable = check_capturable(owned.state); !capturable) {
    co_await release_frames(peer, owned);
    co_return fail(std::move(capturable).error());
  }
  co_return RetrievalPageBridge(peer, std::move(page), std::move(owned.state), std::move(owned.frame_references));
}

CaptureTask<json::Value> RetrievalPageBridge::call_lifecycle_aware(std::string_view frame_id, std::string_view script,
                                                                   protocol::BridgeValue argument) const {
  const auto retained = std::ranges::find(
      retained_.frames, frame_id, [](const PageCaptureFrame& frame) -> const std::string& { return frame.frame.id; });
  if (retained == retained_.frames.end()) co_return fail(RetrievalCaptureError::invalid_response("retained Frame"));
  const PageCaptureFrame& frame = *retained;
  const protocol::Generations generations{.page = retained_.page_generation, .frame = frame.generation};
  protocol::BridgeReply reply = CO_TRY(co_await protocol::bridge_call_in_generations(
      *peer_, page_, generations, frame.frame, "evaluate", {protocol::bridge_function(script), std::move(argument)}));
  json::Value answer = CO_TRY(protocol::page_script_answer(std::move(reply.value).json()));
  co_return answer;
}

CaptureTask<void> RetrievalPageBridge::verify_page_capture_state() const {
  OwnedState fresh = CO_TRY(co_await fetch_state(*peer_, page_));
  co_await release_frames(*peer_, fresh);
  co_return check_unchanged(retained_, fresh.state);
}

Task<> RetrievalPageBridge::release() {
  std::ignore = co_await frame_references_.release();
}

}  // namespace galvertine::retrieval
