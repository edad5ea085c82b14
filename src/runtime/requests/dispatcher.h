// The SDK methods by name.
#pragma once

#include <string_view>

#include "async/cancellation.h"
#include "protocol/wire/messages.h"
#include "runtime/methods/method_call.h"

namespace galvertine::runtime {

// The method only answers. The request's task shuts the runtime down once that answer is written.
inline constexpr std::string_view kShutdownMethod = "runtime/shutdown";

MethodTask dispatch_sdk_method(RuntimeState& state, const protocol::RpcRequest& request,
                               async::CancellationSignal cancellation);

}  // namespace galvertine::runtime
