// The target of the managed browser's log events, which it shares with event intake.
#pragma once

#include "event_router/bridge_event_router.h"
#include "logging/log.h"

namespace galvertine::managed_browser {

using event_router::kLogTarget;

}  // namespace galvertine::managed_browser
