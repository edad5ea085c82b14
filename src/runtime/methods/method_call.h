// What an SDK method is given, and the steps that methods have in common.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "async/cancellation.h"
#include "async/semaphore.h"
#include "json/read.h"
#include "json/value.h"
#include "protocol/sdk/agent_params.h"
#include "runtime/runtime_error.h"
#include "runtime/runtime_state.h"

namespace galvertine::runtime {

// It outlives the method's task.
struct MethodCall {
  RuntimeState& state;
  const json::Value& params;  // null when the request has none
  async::CancellationSignal cancellation;

  protocol::RpcPeer& peer() const { return *state.peer; }

  template <class Params>
  RuntimeResult<Params> read_params(json::ReadResult<Params> (&parse)(const json::Value&)) const {
    return map_error(parse(params), &RuntimeError::invalid_params);
  }

  // Cancellation is cooperative: it interrupts no bridge request, and takes effect where a method asks for it.
  RuntimeResult<void> checkpoint() const {
    if (cancellation.is_cancelled()) return fail(RuntimeError::cancelled());
    return {};
  }
};

// A method answers its "result". It never writes a reply itself.
using MethodTask = RuntimeTask<json::Value>;

// A session whose operation lock is held.
struct SessionTurn {
  std::shared_ptr<Session> session;
  async::Permit permit;
};

// Finds the session and waits for its lock. Fails if the request was cancelled meanwhile, or if the session has lost
// its browser.
RuntimeTask<SessionTurn> take_session_turn(const MethodCall& call, std::string_view session_id);

// The same for an agent method, such as "run". The session must be agent-capable, and has an API key on success.
RuntimeTask<SessionTurn> take_agent_turn(const MethodCall& call, std::string_view session_id,
                                         std::string_view capability);

// Refuses a blank goal, instruction or prompt.
RuntimeResult<void> require_text(std::string_view name, std::string_view text);

RuntimeResult<std::optional<protocol::AgentOptionsPatch>> default_agent_options(const Session& session);

}  // namespace galvertine::runtime
