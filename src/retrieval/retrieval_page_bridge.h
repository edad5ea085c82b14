// A page as the SDK described it at one moment, for the length of one capture.
//
// It holds the SDK's references to the frames of that moment and releases them however it ends. Scripts run only in the
// documents of that moment: the SDK refuses them once a frame has navigated.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "async/task.h"
#include "page_bridge/retrieval_capture_error.h"
#include "protocol/owned_reference.h"
#include "protocol/page_state.h"

namespace galvertine::retrieval {

using page_bridge::RetrievalCaptureError;

template <class T>
using CaptureResult = Result<T, RetrievalCaptureError>;
template <class T>
using CaptureTask = Task<CaptureResult<T>>;

class RetrievalPageBridge {
 public:
  // Fails unless the page is alive and has a main frame.
  static CaptureTask<RetrievalPageBridge> retain(protocol::RpcPeer& peer, protocol::BridgeReference page);

  const std::string& url() const { return retained_.url; }
  protocol::RpcPeer& peer() const { return *peer_; }
  const protocol::BridgeReference& page() const { return page_; }
  // In the SDK's order.
  std::span<const protocol::PageCaptureFrame> frames() const { return retained_.frames; }

  // Runs in the first of frames() whose reference has that id, pinned to its document.
  CaptureTask<json::Value> call_lifecycle_aware(std::string_view frame_id, std::string_view script,
                                                protocol::BridgeValue argument) const;

  // Fails as interrupted when the page is lost, or any of frames() is gone or shows another document. The first of
  // frames() that differs names the reason.
  CaptureTask<void> verify_page_capture_state() const;

  // For a caller that wants the frames released before it goes on.
  Task<> release();

 private:
  RetrievalPageBridge(protocol::RpcPeer& peer, protocol::BridgeReference page, protocol::PageCaptureState retained,
                      protocol::ReleaseList frame_references);

  std::shared_ptr<protocol::RpcPeer> peer_;
  protocol::BridgeReference page_;
  protocol::PageCaptureState retained_;
  protocol::ReleaseList frame_references_;
};

}  // namespace galvertine::retrieval
