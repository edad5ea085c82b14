// The two Tracing commands, sent through the SDK. Each answers whether Chrome accepted it in time: within the caller's
// limit and at most 5 s. With no time at all, nothing is sent.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "async/task.h"
#include "base/time.h"
#include "json/value.h"
#include "protocol/bridge.h"

namespace galvertine::trace_broker {

class TracingSession {
 public:
  TracingSession(std::shared_ptr<protocol::RpcPeer> peer, protocol::BridgeReference session)
      : peer_(std::move(peer)), session_(std::move(session)) {}

  Task<bool> start(base::Duration limit) const;
  Task<bool> end(base::Duration limit) const;

 private:
  Task<bool> send_tracing_command(std::string_view method, json::Object params, base::Duration limit) const;

  std::shared_ptr<protocol::RpcPeer> peer_;
  protocol::BridgeReference session_;
};

}  // namespace galvertine::trace_broker
