// Sends CDP commands to frames and workers, for which the SDK has no session object.
//
// A command is wrapped in one "Target.sendMessageToTarget" for each step of the path from a flat session, and every
// session on that path answers through a "Target.receivedMessageFromTarget" event, which the event pump hands back
// here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "async/oneshot.h"
#include "async/task.h"
#include "base/result.h"
#include "base/time.h"
#include "json/value.h"
#include "managed_browser/ingress/managed_event.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::managed_browser {

inline constexpr base::Duration kChildCommandTimeout = 3s;

// Where a target is reached.
struct TargetAddress {
  protocol::BridgeReference flat_session;
  SessionPath path;

  TargetAddress child(std::string session_id) const;
  // The name by which page settlement and the trace broker know the session: the ids, joined with "/".
  std::string owner_key() const;

  bool operator==(const TargetAddress&) const = default;
};

struct ChildCommandError {
  std::string text;
  // Set when Chrome refused the command.
  std::optional<CdpErrorClass> refusal = {};
};

using ChildCommandResult = Result<void, ChildCommandError>;

// One for each generation. It must outlive its commands.
class PendingChildResponses {
 public:
  explicit PendingChildResponses(protocol::RpcPeer& peer) : peer_(peer) {}

  // The command's result is not kept. With an empty path it goes to the flat session itself.
  Task<ChildCommandResult> send_child_cdp_command(TargetAddress target, std::string method, json::Object params);

  // A reply that nothing waits for, or that comes from the wrong session, is dropped.
  void complete(const TargetAddress& sender, const ChildResponse& response);

  // Fails every command that waits for the detached session or for one nested under it.
  void fail_pending_child_responses(const TargetAddress& detached);

 private:
  // Erasing an entry unanswered tells its command that the session was detached.
  struct Entry {
    TargetAddress answerer;
    async::OneshotSender<ChildResponse> response;
  };

  Task<ChildCommandResult> send_direct(const protocol::BridgeReference& session, std::string_view method,
                                       json::Object params);
  Task<ChildCommandResult> send_nested(const TargetAddress& target, std::string_view method, json::Object params);

  protocol::RpcPeer& peer_;
  std::uint64_t next_command_id_ = 1;
  std::map<std::uint64_t, Entry> entries_;
};

}  // namespace galvertine::managed_browser
