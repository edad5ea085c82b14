#include "protocol/page_state.h"

#include <utility>

#include "json/record.h"

namespace galvertine::protocol {
namespace {

using json::defaulted;
using json::field;

constexpr auto kStatus = json::words<PageCaptureStatus>({
    {"active", PageCaptureStatus::Active},
    {"crashed", PageCaptureStatus::Crashed},
    {"closed", PageCaptureStatus::Closed},
});

constexpr auto kLiveness = json::words<PageLiveness>({
    {"active", PageLiveness::Active},
    {"rebound", PageLiveness::Rebound},
    {"crashed", PageLiveness::Crashed},
    {"none", PageLiveness::NoLivePage},
});

// clang-format off
constexpr auto kFrame = json::lenient_record<PageCaptureFrame>("PageCaptureFrame",
    field("frame",       &PageCaptureFrame::frame, decode_bridge_reference),
    field("generation",  &PageCaptureFrame::generation),
    field("url",         &PageCaptureFrame::url),
    field("isMain",      &PageCaptureFrame::is_main),
    field("ownerKey",    &PageCaptureFrame::owner_key),
    field("parentFrame", &PageCaptureFrame::parent_frame, decode_bridge_reference));

constexpr auto kState = json::lenient_record<PageCaptureState>("PageCaptureState",
    field("status",         &PageCaptureState::status, kStatus),
    field("pageGeneration", &PageCaptureState::page_generation),
    field("url",            &PageCaptureState::url),
    field("frames",         &PageCaptureState::frames, kFrame));

constexpr auto kReport = json::lenient_record<PageResolveLiveReport>("PageResolveLiveReport",
    field("outcome",        &PageResolveLiveReport::outcome, kLiveness),
    defaulted("oldStatus",  &PageResolveLiveReport::old_status, kStatus),
    defaulted("pagesTotal", &PageResolveLiveReport::pages_total),
    defaulted("pagesLive",  &PageResolveLiveReport::pages_live));
// clang-format on

template <class T, class Reader>
RpcTask<T> read_answer(RpcTask<BridgeReply> request, Reader reader) {
  const BridgeReply reply = CO_TRY(co_await std::move(request));
  co_return map_error(reader(reply.value.json()), &RpcError::invalid_lifecycle_response);
}

}  // namespace

std::string_view display_name(PageCaptureStatus status) {
  switch (status) {
    case PageCaptureStatus::Active: return "Active";
    case PageCaptureStatus::Crashed: return "Crashed";
    case PageCaptureStatus::Closed: return "Closed";
  }
  std::unreachable();
}

std::string_view display_name(PageLiveness liveness) {
  switch (liveness) {
    case PageLiveness::Active: return "Active";
    case PageLiveness::Rebound: return "Rebound";
    case PageLiveness::Crashed: return "Crashed";
    case PageLiveness::NoLivePage: return "NoLivePage";
  }
  std::unreachable();
}

RpcTask<PageCaptureState> request_page_capture_state(RpcPeer& peer, const BridgeReference& page) {
  return read_answer<PageCaptureState>(
      peer.request("bridge/pageCaptureState", {{"page", encode_bridge_reference(page)}}), kState);
}

RpcTask<PageResolveLiveReport> request_page_resolve_live(RpcPeer& peer, const BridgeReference& page,
                                                         base::Duration successor_wait) {
  json::Object params{{"page", encode_bridge_reference(page)}, {"successorWaitMs", base::to_millis(successor_wait)}};
  return read_answer<PageResolveLiveReport>(peer.request("bridge/pageResolveLive", std::move(params)), kReport);
}

}  // namespace galvertine::protocol
