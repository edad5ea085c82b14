#include "managed_browser/browser_error.h"

#include "base/overloaded.h"

namespace galvertine::managed_browser {

std::string error_text(const BrowserError& error) {
  return base::match(
      error, [](const InvalidParams& invalid) { return "invalid request parameters: " + invalid.detail; },
      [](const protocol::RpcError& bridge) { return "browser bridge failed: " + bridge.text(); },
      [](const BrowserPolicy& policy) { return "managed browser policy failed: " + policy.detail; },
      [](Cancelled) { return Cancelled::text(); });
}

}  // namespace galvertine::managed_browser
