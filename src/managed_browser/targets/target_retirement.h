// What happens to a target that cannot be managed. It is never left to run: it is closed, and if it cannot be closed or
// even named, its whole generation is. Nothing here fails.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "async/task.h"
#include "base/result.h"
#include "managed_browser/context/context_registry.h"
#include "managed_browser/generation/close_signal.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::managed_browser {

class TargetRetirement {
 public:
  TargetRetirement(protocol::RpcPeer& peer, protocol::BridgeReference browser_session,
                   GenerationCloseSignal& close_signal)
      : peer_(peer), browser_session_(std::move(browser_session)), close_signal_(close_signal) {}

  // Closes the target and then its context. Where Chrome does not confirm the close, the target is looked for: the
  // generation is closed if it is still there, and the target stays paused if Chrome will not say.
  Task<> retire_managed_target(OwningContext owner, std::optional<std::string> target_id) const;

  // Closes the target alone, in the background.
  void spawn_target_close(const std::string& target_id) const;

 private:
  protocol::RpcTask<json::Value> close_target(const std::string& target_id) const;
  Task<> escalate_if_live(const std::string& target_id) const;

  protocol::RpcPeer& peer_;
  protocol::BridgeReference browser_session_;
  GenerationCloseSignal& close_signal_;
};

}  // namespace galvertine::managed_browser
