// The SDK's own account of a page: whether it is usable, which document and frames it holds, and what replaced it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::protocol {

enum class PageCaptureStatus { Active, Crashed, Closed };
enum class PageLiveness { Active, Rebound, Crashed, NoLivePage };

// For log fields: the enumerator's name.
std::string_view display_name(PageCaptureStatus status);
std::string_view display_name(PageLiveness liveness);

struct PageCaptureFrame {
  BridgeReference frame;
  std::uint64_t generation = 0;
  std::string url;
  bool is_main = false;
  std::optional<std::string> owner_key;
  std::optional<BridgeReference> parent_frame;
};

// Whoever holds the state releases its frames.
struct PageCaptureState {
  PageCaptureStatus status = PageCaptureStatus::Active;
  std::uint64_t page_generation = 0;
  std::string url;
  std::vector<PageCaptureFrame> frames;
};

struct PageResolveLiveReport {
  PageLiveness outcome = PageLiveness::NoLivePage;
  std::optional<PageCaptureStatus> old_status;
  // -1 when the SDK does not say.
  std::int64_t pages_total = -1;
  std::int64_t pages_live = -1;
};

// In both, an answer that does not read fails as InvalidLifecycleResponse.
RpcTask<PageCaptureState> request_page_capture_state(RpcPeer& peer, const BridgeReference& page);
// Lets the SDK point `page` at a successor, for which it may wait that long.
RpcTask<PageResolveLiveReport> request_page_resolve_live(RpcPeer& peer, const BridgeReference& page,
                                                         base::Duration successor_wait);

}  // namespace galvertine::protocol
