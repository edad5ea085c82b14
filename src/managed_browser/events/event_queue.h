// The queue between event intake, which must never wait, and a generation's event pump, which may. When the pump falls
// behind, events are dropped and page settlement is told that it has not heard everything.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <variant>

#include "async/channel.h"
#include "managed_browser/ingress/managed_event.h"

namespace galvertine::managed_browser {

inline constexpr std::size_t kEventQueueCapacity = 512;
// With fewer free slots than this, the queue is "running hot".
inline constexpr std::size_t kEventQueueHotBelow = 128;

// Asks for the target's DOM tree to be fetched again after its document was replaced.
struct DomRefreshRequest {
  // True while the request is queued, so that those made meanwhile are merged into it.
  std::shared_ptr<bool> pending;
};

struct QueuedEvent {
  std::string subscription_id;
  std::variant<ManagedEvent, DomRefreshRequest> item;
};

using ManagedEventQueue = async::Channel<QueuedEvent>;

}  // namespace galvertine::managed_browser
