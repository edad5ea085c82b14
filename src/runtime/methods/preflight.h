// "session/preflight": whether agent work is possible, asked before any session exists.
#pragma once

#include "runtime/methods/method_call.h"

namespace galvertine::runtime {

// Checks the service, the API key, the account's usage and a Chrome launch, in that order. A problem is a failed check
// in the result; only bad parameters and cancellation fail the method.
MethodTask session_preflight(const MethodCall& call);

}  // namespace galvertine::runtime
