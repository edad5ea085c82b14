// Takes in the browser-context options of a session. Some belong to the runtime and are refused or dropped, some it
// resolves itself against the host's settings, and the rest go to Playwright as they are.
#pragma once

#include <optional>

#include "json/value.h"
#include "managed_browser/browser_error.h"
#include "protocol/rpc_peer.h"
#include "protocol/sdk/session_params.h"
#include "stealth/launch_settings.h"

namespace galvertine::managed_browser {

struct ContextOptionsIntake {
  stealth::ExplicitContextOptions explicit_options;
  // In bridge wire form. "extraHTTPHeaders" is an object, or is not there.
  json::Object pass_through;
};

// Reads the options out of the SDK's object, if the session named one, and adds the session's viewport.
BrowserTask<ContextOptionsIntake> intake_context_options(protocol::RpcPeer& peer,
                                                         const protocol::SessionStartBrowserParams& params);

// `options` are in bridge wire form. Only the first fault is reported.
Result<ContextOptionsIntake, InvalidParams> split_context_options(json::Object options);

}  // namespace galvertine::managed_browser
