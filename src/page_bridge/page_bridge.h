// The operations by which a scan acts on a page, or on one of its frames, through the SDK.
//
// A bridge is cheap to copy and owns neither its page nor its frame. It must outlive the tasks that it returns. No
// operation retries, and whatever object an operation obtains is released however the operation ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/point.h"
#include "json/value.h"
#include "page_bridge/capture_errors.h"
#include "page_bridge/host_settlement.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::page_bridge {

using base::Point;

// One document: the page's own or a frame's.
class PageBridge {
 public:
  // Waits until the document has a body.
  PageTask<void> wait_for_body(std::uint64_t timeout_ms) const;
  // Runs the function `script` in the document. Argument and answer are bridge values in wire form.
  PageTask<json::Value> evaluate(std::string_view script, json::Value argument) const;
  // For clean-up in a destructor: sends the script ahead of any later release, and does not wait for its answer.
  void evaluate_in_background(std::string_view script) const;
  PageTask<void> wait_for_timeout(std::uint64_t milliseconds) const;

  // `point` is in this document's viewport.
  PageTask<void> mouse_move(Point point) const;
  PageTask<void> mouse_wheel(double delta_x, double delta_y) const;

  // Hands each document that the browser shows in this one's process, this one and those of its frames there, the
  // shadow roots that stand in it, closed ones and those that its markup declared (which the parser attaches without
  // `attachShadow`) included. `adopt_script` is called on each document with the number of its roots and answers
  // whether the document holds them all; where it does not, it is called again with the roots themselves. A frame that
  // runs in a process of its own is asked through a session of its own.
  PageTask<void> adopt_shadow_roots(std::string_view adopt_script) const;

  PageTask<void> trigger_trace(std::uint64_t budget_ms) const;
  PageTask<SettleOutcome> settle_action_boundary(SettleRequest request) const;

  protocol::RpcPeer& peer() const { return *peer_; }
  const protocol::BridgeReference& page() const { return page_; }

 protected:
  struct Frame {
    protocol::BridgeReference reference;
    Point origin;
  };

  PageBridge(protocol::RpcPeer& peer, protocol::BridgeReference page, std::shared_ptr<HostSettlement> settlement);
  PageBridge(const PageBridge& page, Frame frame);

 private:
  const protocol::BridgeReference& target() const { return frame_ ? frame_->reference : page_; }
  PageTask<void> call_mouse(std::string_view method, double x, double y) const;

  std::shared_ptr<protocol::RpcPeer> peer_;
  protocol::BridgeReference page_;
  std::shared_ptr<HostSettlement> settlement_;
  std::optional<Frame> frame_;
};

class PageHandleBridge : public PageBridge {
 public:
  PageHandleBridge(protocol::RpcPeer& peer, protocol::BridgeReference page, std::shared_ptr<HostSettlement> settlement)
      : PageBridge(peer, std::move(page), std::move(settlement)) {}

  // Waits for "domcontentloaded".
  PageTask<void> wait_for_load_state(std::uint64_t timeout_ms) const;

  // Both answer a PNG of the viewport: the first through a CDP session, the second through Playwright.
  PageTask<std::string> capture_screenshot_cdp() const;
  PageTask<std::string> page_screenshot() const;
};

class FrameHandleBridge : public PageBridge {
 public:
  // `origin` is where the frame lies in the page's viewport.
  FrameHandleBridge(const PageHandleBridge& page, protocol::BridgeReference frame, Point origin)
      : PageBridge(page, Frame{std::move(frame), origin}) {}
};

}  // namespace galvertine::page_bridge
