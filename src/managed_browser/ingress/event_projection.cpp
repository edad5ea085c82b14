#include "managed_browser/ingress/event_projection.h"

#include <string>

#include <fmt/format.h>

#include "managed_browser/ingress/child_message.h"
#include "managed_browser/ingress/event_names.h"
#include "managed_browser/ingress/settlement_projection.h"

namespace galvertine::managed_browser {
namespace {

IngressResult<json::View> event_params(json::View args) {
  if (!args.array()) return fail("bridge event args must be an array");
  const json::View params = args[std::size_t{0}];
  if (!params.object()) return fail("bridge event payload must be an object");
  return params;
}

IngressResult<AttachedTargetRecord> read_attached_target(json::View params) {
  AttachedTargetRecord target;
  target.session_id = TRY(require_identifier_field(params, "sessionId"));
  const json::View info = params["targetInfo"];
  if (!info.object()) return fail("Target.attachedToTarget omitted targetInfo");
  target.target_id = TRY(require_identifier_field(info, "targetId"));
  target.type = TRY(require_identifier_field(info, "type"));
  const auto waiting = params["waitingForDebugger"].boolean();
  if (!waiting) return fail("Target.attachedToTarget omitted waitingForDebugger");
  target.waiting_for_debugger = *waiting;
  target.browser_context_id = TRY(optional_identifier_field(info, "browserContextId"));
  target.severed_from_opener = info["openerId"].string() && info["canAccessOpener"].boolean() == false;
  return target;
}

IngressResult<std::optional<ManagedEvent>> read_child_message(json::View params) {
  const std::string_view session_id = TRY(require_identifier_field(params, "sessionId"));
  const auto message = params["message"].string();
  if (!message) return fail("Target.receivedMessageFromTarget omitted message");
  std::optional<ManagedEvent> event = TRY(parse_child_cdp_message(*message));
  if (event) event->path.emplace(event->path.begin(), session_id);
  return event;
}

}  // namespace

IngressResult<std::optional<ManagedEvent>> project_managed_cdp_event(std::string_view method, json::View args) {
  const json::View params = TRY(event_params(args));
  if (method == kAttachedToTarget) return ManagedEvent{.body = TRY(read_attached_target(params))};
  if (method == kDetachedFromTarget) {
    return ManagedEvent{.body = DetachedTarget{std::string(TRY(require_identifier_field(params, "sessionId")))}};
  }
  if (method == kReceivedMessageFromTarget) return read_child_message(params);
  return ManagedEvent{.body = TRY(project_managed_settlement_event(method, args))};
}

IngressResult<SettlementEvent> project_managed_settlement_event(std::string_view method, json::View args) {
  const json::View params = TRY(event_params(args));
  if (!has_settlement_projection(method)) {
    return fail(fmt::format("unsupported managed CDP event at ingress: {}", method));
  }
  json::Object record = TRY(project_settlement_event(method, params, EventOrigin::SubscribedSession));
  return SettlementEvent{std::string(method), std::move(record)};
}

}  // namespace galvertine::managed_browser
