// Reduces a Network, Page, DOM, CSS or Animation event to the few bounded facts that page settlement needs: which
// request, frame, node or animation it concerns, and a handful of flags. Nothing that a page wrote is kept. Pure.
#pragma once

#include <string_view>

#include "json/value.h"
#include "json/view.h"
#include "managed_browser/ingress/identifiers.h"

namespace galvertine::managed_browser {

// The rules are the same for both; one failure is worded differently.
enum class EventOrigin { SubscribedSession, ChildSession };

bool has_settlement_projection(std::string_view method);

// `method` is one that has a projection.
IngressResult<json::Object> project_settlement_event(std::string_view method, json::View params, EventOrigin origin);

}  // namespace galvertine::managed_browser
