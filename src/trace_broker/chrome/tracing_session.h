// The two Tracing commands, sent through the SDK. Each answers how Chrome took it within the caller's limit and at most
// 5 s. With no time at all, nothing is sent.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "async/task.h"
#include "base/time.h"
#include "json/value.h"
#include "protocol/bridge.h"

namespace galvertine::trace_broker {

// Refused also stands for a command that was not sent for want of time. One that went unanswered may still take effect.
enum class CommandOutcome { Accepted, Refused, Unanswered };

class TracingSession {
 public:
  TracingSession(std::shared_ptr<protocol::RpcPeer> peer, protocol::BridgeReference session)
      : peer_(std::move(peer)), session_(std::move(session)) {}

  Task<CommandOutcome> start(base::Duration limit) const;
  Task<CommandOutcome> end(base::Duration limit) const;

 private:
  Task<CommandOutcome> send_tracing_command(std::string_view method, json::Object params, base::Duration limit) const;

  std::shared_ptr<protocol::RpcPeer> peer_;
  protocol::BridgeReference session_;
};

}  // namespace galvertine::trace_broker
