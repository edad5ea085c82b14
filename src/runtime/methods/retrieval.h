// The methods that read a session's page without acting on it. All three run one retrieve operation.
#pragma once

#include "runtime/methods/method_call.h"

namespace galvertine::runtime {

// "agent/retrieve": the value, with its status and what it used.
MethodTask agent_retrieve(const MethodCall& call);

// "agent/extract": the value as a prompt result, which is not "ok" when the page does not have it.
MethodTask agent_extract(const MethodCall& call);

// "agent/check": whether the page satisfies a statement, and why.
MethodTask agent_check(const MethodCall& call);

}  // namespace galvertine::runtime
