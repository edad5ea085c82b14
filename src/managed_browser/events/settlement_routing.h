// The last step of a settlement event: into its context's coordinator and, if it concerns a frame, the trace broker.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "json/value.h"
#include "managed_browser/ingress/managed_event.h"
#include "page_settle/settlement_coordinator.h"
#include "trace_broker/trace_broker.h"

namespace galvertine::managed_browser {

// Turns what ingress kept, still in CDP's terms, into the params that the coordinator is given.
json::Object project_settlement_params(json::Object params);

void route_settlement_event(page_settle::SettlementCoordinator& settlement, std::string_view owner_key,
                            SettlementEvent event);

// Does nothing for an event that is not a frame's navigation or detachment.
Result<void, std::string> record_frame_ownership(trace_broker::TraceBroker& broker, const std::string& owner_key,
                                                 const std::string& browser_context_id, const SettlementEvent& event);

}  // namespace galvertine::managed_browser
