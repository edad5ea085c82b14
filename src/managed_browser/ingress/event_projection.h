// The gate between Chrome and the runtime. CDP events carry whatever a page put into them; this checks one and reduces
// it to a ManagedEvent. What is dropped is never looked at, so a page cannot make an event fail. Pure.
#pragma once

#include <optional>
#include <string_view>

#include "json/view.h"
#include "managed_browser/ingress/identifiers.h"
#include "managed_browser/ingress/managed_event.h"

namespace galvertine::managed_browser {

// `args` are those of a "bridge/event" notification. Nothing for a child session's event that the runtime does not
// consume; a method of the subscribed session that it does not know is a failure.
IngressResult<std::optional<ManagedEvent>> project_managed_cdp_event(std::string_view method, json::View args);

// The same for a subscription to a settlement event, of which something is always kept.
IngressResult<SettlementEvent> project_managed_settlement_event(std::string_view method, json::View args);

}  // namespace galvertine::managed_browser
