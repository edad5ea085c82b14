// The loop that takes the SDK's requests and notifications, in the order they were sent.
#pragma once

#include <memory>

#include "async/task.h"
#include "protocol/wire/transport.h"
#include "runtime/runtime_state.h"

namespace galvertine::runtime {

// Runs each request as a task of its own until the peer closes. That cancels nothing: this then waits for the requests
// that are still running, without a time limit, and closes every session.
Task<> serve_connection(RuntimeState& state, std::unique_ptr<protocol::MessageInput> input);

}  // namespace galvertine::runtime
