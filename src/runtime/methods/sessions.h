// The methods that create and end sessions.
#pragma once

#include "runtime/methods/method_call.h"

namespace galvertine::runtime {

// Makes a session around the first page of a new context in a managed browser. A failure leaves no context behind.
MethodTask session_start(const MethodCall& call);

// Makes a session around a page that the SDK already has. The scripts that this installs in the page and its context
// stay there, also after a failure or a close.
MethodTask session_attach(const MethodCall& call);

// Waits for the method that is working on the session, if any. Closing an unknown session succeeds.
MethodTask session_close(const MethodCall& call);

}  // namespace galvertine::runtime
