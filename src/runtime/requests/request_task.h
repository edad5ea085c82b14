// The task of one SDK request, from its dispatch to its reply.
#pragma once

#include "async/cancellation.h"
#include "async/task.h"
#include "protocol/wire/messages.h"
#include "runtime/runtime_state.h"

namespace galvertine::runtime {

// Answers a tracked request once, or not at all if it was cancelled, and only then untracks it. An exception from the
// method escapes with the request named in its text.
Task<> handle_request_task(RuntimeState& state, protocol::RpcRequest request, async::CancellationSignal cancellation);

}  // namespace galvertine::runtime
