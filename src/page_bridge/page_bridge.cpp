#include "page_bridge/page_bridge.h"

#include <utility>

#include <fmt/format.h>

#include "async/spawn.h"
#include "base/encoding.h"
#include "protocol/bridge.h"
#include "protocol/owned_reference.h"

namespace galvertine::page_bridge {

using protocol::bridge_call;
using protocol::bridge_call_owning;
using protocol::BridgeReference;
using protocol::BridgeReply;
using protocol::OwnedReference;
using protocol::ReleaseList;

namespace {

PageTask<OwnedReference> expect_object(protocol::RpcTask<protocol::OwnedAnswer> request, std::string_view label) {
  protocol::OwnedAnswer answer = CO_TRY(co_await std::move(request));
  if (!answer.object) co_return fail(PageCaptureError::unexpected_answer(label));
  co_return *std::move(answer.object);
}

PageResult<std::string> decode_screenshot(json::View answer) {
  const auto data = answer["data"].string();
  if (!data) return fail(PageCaptureError::unexpected_answer("Page.captureScreenshot result"));
  auto png = base::base64_decode(*data);
  if (!png) {
    return fail(PageCaptureError::invalid_screenshot(
        fmt::format("its {} bytes are not in the padded standard alphabet", data->size())));
  }
  return *std::move(png);
}

}  // namespace

PageBridge::PageBridge(protocol::RpcPeer& peer, BridgeReference page, std::shared_ptr<HostSettlement> settlement)
    : peer_(peer.shared_from_this()), page_(std::move(page)), settlement_(std::move(settlement)) {}

PageBridge::PageBridge(const PageBridge& page, Frame frame) : PageBridge(page) {
  frame_ = std::move(frame);
}

PageTask<void> PageBridge::wait_for_body(std::uint64_t timeout_ms) const {
  const json::Object options{{"state", "attached"}, {"timeout", timeout_ms}};
  const BridgeReply reply =
      CO_TRY(co_await protocol::bridge_call_for_objects(*peer_, target(), "waitForSelector", {"body", options}));
  ReleaseList body(*peer_);
  body.add_if_reference(reply.value);
  co_return co_await body.release();
}

PageTask<json::Value> PageBridge::evaluate(std::string_view script, json::Value argument) const {
  protocol::BridgeArgs args;
  args.push_back(CO_TRY(protocol::decode_bridge_response(std::move(argument))));
  co_return PageResult<json::Value>(
      std::in_place, CO_TRY(co_await protocol::bridge_evaluate(*peer_, target(), script, std::move(args))));
}

void PageBridge::evaluate_in_background(std::string_view script) const {
  async::spawn_detached(async::ignore_result(protocol::bridge_evaluate(*peer_, target(), script, {json::Value()})));
}

PageTask<void> PageBridge::wait_for_timeout(std::uint64_t milliseconds) const {
  CO_TRY(co_await bridge_call(*peer_, target(), "waitForTimeout", {milliseconds}));
  co_return {};
}

PageTask<void> PageBridge::mouse_move(Point point) const {
  const Point origin = frame_ ? frame_->origin : Point();
  return call_mouse("move", origin.x + point.x, origin.y + point.y);
}

PageTask<void> PageBridge::mouse_wheel(double delta_x, double delta_y) const {
  return call_mouse("wheel", delta_x, delta_y);
}

PageTask<void> PageBridge::call_mouse(std::string_view method, double x, double y) const {
  OwnedReference mouse =
      CO_TRY(co_await expect_object(protocol::bridge_get_owning(*peer_, page_, "mouse"), "Page.mouse property"));
  CO_TRY(co_await bridge_call(*peer_, mouse, method, {x, y}));
  const auto released = co_await mouse.release();
  // A frame's scan is best effort, and not worth losing over a release.
  if (!frame_) CO_TRY(released);
  co_return {};
}

PageTask<void> PageBridge::trigger_trace(std::uint64_t budget_ms) const {
  co_return map_error(co_await settlement_->trigger_trace(budget_ms), PageCaptureError::settlement);
}

PageTask<SettleOutcome> PageBridge::settle_action_boundary(SettleRequest request) const {
  co_return map_error(co_await settlement_->settle_action_boundary(std::move(request)), PageCaptureError::settlement);
}

PageTask<void> PageHandleBridge::wait_for_load_state(std::uint64_t timeout_ms) const {
  const json::Object options{{"timeout", timeout_ms}};
  CO_TRY(co_await bridge_call(peer(), page(), "waitForLoadState", {"domcontentloaded", options}));
  co_return {};
}

PageTask<std::string> PageHandleBridge::capture_screenshot_cdp() const {
  OwnedReference context =
      CO_TRY(co_await expect_object(bridge_call_owning(peer(), page(), "context", {}), "Page.context() result"));
  OwnedReference opened = CO_TRY(co_await expect_object(bridge_call_owning(peer(), context, "newCDPSession", {page()}),
                                                        "BrowserContext.newCDPSession() result"));

  ReleaseList handles(peer());
  const BridgeReference session = handles.add(opened.detach());
  handles.add(context.detach());

  const auto answer =
      co_await protocol::cdp_send(peer(), session, "Page.captureScreenshot",
                                  {{"format", "png"}, {"fromSurface", true}, {"captureBeyondViewport", false}});
  co_await async::ignore_result(handles.release());
  if (!answer) co_return fail(answer.error());
  co_return decode_screenshot(*answer);
}

PageTask<std::string> PageHandleBridge::page_screenshot() const {
  const BridgeReply reply = CO_TRY(co_await bridge_call(peer(), page(), "screenshot", {json::Object{{"type", "png"}}}));
  if (reply.value.kind() != protocol::BridgeKind::Attachment) {
    co_return fail(PageCaptureError::unexpected_answer("Page.screenshot() result"));
  }
  co_return std::string(CO_TRY(reply.attached_bytes()));
}

}  // namespace galvertine::page_bridge
