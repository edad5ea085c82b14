/*
 * Puts settlement events into the coordinator's terms and hands them over, and separately keeps
 * the trace broker's record of which session and context own a frame.
 */
#include "managed_browser/events/settlement_routing.h"

#include <utility>

#include "json/view.h"
#include "managed_browser/ingress/event_names.h"

namespace galvertine::managed_browser {

json::Object project_settlement_params(json::Object params) {
  // Only the fact of a redirect is kept: {"requestId": "1", "redirectResponse": {...}} becomes
  // {"requestId": "1", "redirected": true}. Without the member, no "redirected" is added.
  if (params.erase("redirectResponse") != 0) params["redirected"] = true;
  if (params.contains("transportId")) {
    json::Value transport_id = json::take(params, "transportId");
    params.erase("transportId");
    // The value moves to the new name, replacing any "identifier" already there.
    params["identifier"] = std::move(transport_id);
  }
  return params;
}

void route_settlement_event(page_settle::SettlementCoordinator& settlement, std::string_view owner_key,
                            SettlementEvent event) {
  // Only params is moved from, so event.method can still be read in the same call.
  settlement.ingest_settlement_event(owner_key, event.method, project_settlement_params(std::move(event.params)));
}

Result<void, std::string> record_frame_ownership(trace_broker::TraceBroker& broker, const std::string& owner_key,
                                                 const std::string& browser_context_id, const SettlementEvent& event) {
  if (event.method == kFrameDetached) {
    // Ingress lets any scalar through in this member.
    const auto frame_id = json::member(event.params, "frameId").owned_string();
    // A missing id is an error, and the broker is left untouched.
    if (!frame_id) return fail("Page.frameDetached omitted frameId");
    broker.release_trace_owner_value(*frame_id);
  } else if (event.method == kFrameNavigated) {
    const auto frame_id = json::member(event.params, "frame")["id"].owned_string();
    if (!frame_id) return fail("Page.frameNavigated omitted frame.id");
    broker.update_trace_owner(owner_key, *frame_id, browser_context_id);
  }
  return {};
}

}  // namespace galvertine::managed_browser
