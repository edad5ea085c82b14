// "browser/go", the one page method that a navigation-only session may use.
#pragma once

#include "runtime/methods/method_call.h"

namespace galvertine::runtime {

// Navigates the session's page and answers where it ended up. A missing title is not a failure.
MethodTask browser_go(const MethodCall& call);

}  // namespace galvertine::runtime
