#include "retrieval/retrieval_page_bridge.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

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

// For a state that is not retained.
Task<> release_frames(protocol::RpcPeer& peer, const PageCaptureState& state) {
  std::vector<protocol::BridgeReference> references;
  for (const PageCaptureFrame& frame : state.frames) references.push_back(frame.frame);
  std::ignore = co_await protocol::bridge_release(peer, references);
}

}  // namespace

RetrievalPageBridge::RetrievalPageBridge(protocol::RpcPeer& peer, protocol::BridgeReference page,
                                         PageCaptureState retained)
    : peer_(peer.shared_from_this()), page_(std::move(page)), retained_(std::move(retained)), frame_references_(peer) {
  for (const PageCaptureFrame& frame : retained_.frames) frame_references_.add(frame.frame);
  std::ranges::stable_partition(retained_.frames, &PageCaptureFrame::is_main);
}

CaptureTask<RetrievalPageBridge> RetrievalPageBridge::retain(protocol::RpcPeer& peer, protocol::BridgeReference page) {
  PageCaptureState state = CO_TRY(co_await protocol::request_page_capture_state(peer, page));
  if (auto capturable = check_capturable(state); !capturable) {
    co_await release_frames(peer, state);
    co_return fail(std::move(capturable).error());
  }
  co_return RetrievalPageBridge(peer, std::move(page), std::move(state));
}

CaptureTask<json::Value> RetrievalPageBridge::call_lifecycle_aware(const PageCaptureFrame& frame,
                                                                   std::string_view script,
                                                                   protocol::BridgeValue argument) const {
  const protocol::Generations generations{.page = retained_.page_generation, .frame = frame.generation};
  protocol::BridgeReply reply = CO_TRY(co_await protocol::bridge_call_in_generations(
      *peer_, page_, generations, frame.frame, "evaluate", {script, std::move(argument)}));
  co_return std::move(reply.value).json();
}

CaptureTask<void> RetrievalPageBridge::verify_page_capture_state() const {
  const PageCaptureState fresh = CO_TRY(co_await protocol::request_page_capture_state(*peer_, page_));
  co_await release_frames(*peer_, fresh);
  co_return check_unchanged(retained_, fresh);
}

Task<> RetrievalPageBridge::release() {
  std::ignore = co_await frame_references_.release();
}

}  // namespace galvertine::retrieval
