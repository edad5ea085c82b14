/*
 * Turns the text of one CDP message from a child session into a typed event, into nothing when the
 * method is of no interest, or into an error. The envelope decides the path: an id makes it a
 * response, otherwise the method selects a projection. A message that wraps another sends the
 * inner text through the same parser one level deeper, and each level puts its session id in front
 * of the path on the way back. Session and target identifiers are checked for their bounds before
 * they leave in an event.
 */
#include "managed_browser/ingress/child_message.h"

#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "json/parse.h"
#include "json/record.h"
#include "managed_browser/ingress/event_names.h"
#include "managed_browser/ingress/settlement_projection.h"
#include "protocol/wire/messages.h"

namespace galvertine::managed_browser {
namespace {

// "params", "result" and "error" are looked at where they stand, not copied.
struct RawCdpMessage {
  // Both are optional because a response carries the id and a notification the method.
  // parse_child_cdp_message decides what a missing one means.
  std::optional<std::uint64_t> id;
  std::optional<std::string> method;
};

struct JsonTargetInfo {
  std::string target_id;
  std::string type;
  std::optional<std::string> browser_context_id;
};

struct JsonAttachedTarget {
  std::string session_id;
  JsonTargetInfo target_info;
  bool waiting_for_debugger = false;
};

struct JsonReceivedMessage {
  std::string session_id;
  std::string message;
};

// Has to tolerate members it does not list, since the same object also carries "params", "result"
// or "error".
constexpr auto kRawCdpMessage = json::lenient_record<RawCdpMessage>(
    "RawCdpMessage", json::field("id", &RawCdpMessage::id), json::field("method", &RawCdpMessage::method));

constexpr auto kJsonTargetInfo = json::lenient_record<JsonTargetInfo>(
    "JsonTargetInfo", json::field("targetId", &JsonTargetInfo::target_id), json::field("type", &JsonTargetInfo::type),
    json::field("browserContextId", &JsonTargetInfo::browser_context_id));

constexpr auto kJsonAttachedTarget = json::lenient_record<JsonAttachedTarget>(
    "JsonAttachedTarget", json::field("sessionId", &JsonAttachedTarget::session_id),
    json::field("targetInfo", &JsonAttachedTarget::target_info, kJsonTargetInfo),
    json::field("waitingForDebugger", &JsonAttachedTarget::waiting_for_debugger));

// Reads straight into the public type, as its shape matches the message. An attachment needs its
// own records because the target's fields are nested there.
constexpr auto kJsonDetachedTarget =
    json::lenient_record<DetachedTarget>("JsonDetachedTarget", json::field("sessionId", &DetachedTarget::session_id));

constexpr auto kJsonReceivedMessage = json::lenient_record<JsonReceivedMessage>(
    "JsonReceivedMessage", json::field("sessionId", &JsonReceivedMessage::session_id),
    json::field("message", &JsonReceivedMessage::message));

// Puts the kind of message in front of the reader's fault, as in "malformed nested attachment:
// ...", so that the error tells which layer failed.
template <class T>
IngressResult<T> or_malformed(std::string_view what, json::ReadResult<T> result) {
  return map_error(std::move(result), [&](std::string fault) { return fmt::format("malformed {}: {}", what, fault); });
}

// {"id": 7, "result": {}} gives a ChildResponse with id 7 and no error class. With an error whose
// message contains "Another locale override is already in effect", the class is LocaleAlreadySet.
// The result's content is not passed on.
IngressResult<ChildResponse> project_response(std::uint64_t id, json::View message) {
  const json::View error = message["error"];
  // Equal presence means that both members are there or neither is, and both cases are refused.
  if (message["result"].has_value() == error.has_value()) {
    return fail("child CDP response must contain exactly one of result or error");
  }
  if (!error.has_value()) return ChildResponse{id};
  // Chrome's text ends here: only its class goes on, and wording that matches no known refusal
  // becomes Other.
  return ChildResponse{id, classify_cdp_error(error["message"].string_or(""))};
}

IngressResult<AttachedTargetRecord> project_attached_target(const json::Value& params) {
  JsonAttachedTarget attached = TRY(or_malformed("nested attachment", kJsonAttachedTarget(params)));
  // A reference into attached, so the checks below must come before the moves that empty these
  // strings.
  JsonTargetInfo& info = attached.target_info;
  TRY(check_identifier_bounds(info.target_id, "targetId"));
  TRY(check_identifier_bounds(info.type, "type"));
  if (info.browser_context_id) TRY(check_identifier_bounds(*info.browser_context_id, "browserContextId"));
  TRY(check_identifier_bounds(attached.session_id, "sessionId"));
  return AttachedTargetRecord{.session_id = std::move(attached.session_id),
                              .target_id = std::move(info.target_id),
                              .type = std::move(info.type),
                              .browser_context_id = std::move(info.browser_context_id),
                              .waiting_for_debugger = attached.waiting_for_debugger};
}

IngressResult<DetachedTarget> project_detached_target(const json::Value& params) {
  DetachedTarget detached = TRY(or_malformed("nested detachment", kJsonDetachedTarget(params)));
  TRY(check_identifier_bounds(detached.session_id, "sessionId"));
  return detached;
}

IngressResult<std::optional<ManagedEvent>> project_nested_message(const json::Value& params, std::size_t depth) {
  JsonReceivedMessage nested = TRY(or_malformed("nested child message", kJsonReceivedMessage(params)));
  // Recursion with the depth raised by one, which is what lets the limit in
  // parse_child_cdp_message stop a chain of wrappers.
  std::optional<ManagedEvent> event = TRY(parse_child_cdp_message(nested.message, depth + 1));
  if (event) {
    // Checked only when there is an event to carry the id; for an ignored inner message the id is
    // dropped unchecked.
    TRY(check_identifier_bounds(nested.session_id, "sessionId"));
    // The inner levels have already added theirs, so the outermost session ends up first: an event
    // wrapped by session B, itself wrapped by session A, comes back with the path A, B.
    event->path.insert(event->path.begin(), std::move(nested.session_id));
  }
  return event;
}

IngressResult<std::optional<ManagedEvent>> project_notification(std::string method, const json::Value& params,
                                                                std::size_t depth) {
  if (method == kAttachedToTarget) return ManagedEvent{.body = TRY(project_attached_target(params))};
  if (method == kDetachedFromTarget) return ManagedEvent{.body = TRY(project_detached_target(params))};
  if (method == kReceivedMessageFromTarget) return project_nested_message(params, depth);
  // An unknown method is not an error. The empty result lets Chrome send notifications that the
  // runtime has no use for.
  if (!has_settlement_projection(method)) return std::nullopt;
  if (!params.is_object()) return fail("malformed nested settlement event: " + json::invalid_type(params, "a map"));
  // The projection still reads method, so the name is moved into the event only afterwards.
  json::Object record = TRY(project_settlement_event(method, params, EventOrigin::ChildSession));
  return ManagedEvent{.body = SettlementEvent{std::move(method), std::move(record)}};
}

}  // namespace

IngressResult<std::optional<ManagedEvent>> parse_child_cdp_message(std::string_view text, std::size_t depth) {
  // Tested before the text is parsed, so a message that is too deep costs no parsing. With a limit
  // of N, depths 0 to N - 1 are read.
  if (depth >= kMaxChildMessageLevels) return fail("nested Target.receivedMessageFromTarget depth exceeded");

  // A failure here closes the browser, so whatever a page can put into a frame's header must be readable here too: deep
  // DOM trees, and text cut inside a surrogate pair.
  json::Value message =
      TRY(or_malformed("child CDP JSON", json::json_value_from_slice(text, protocol::kMaxHeaderDepth)));
  RawCdpMessage envelope = TRY(or_malformed("child CDP JSON", kRawCdpMessage(message)));
  // The id takes precedence: a message with both an id and a method is treated as a response.
  if (envelope.id) return ManagedEvent{.body = TRY(project_response(*envelope.id, message))};
  if (!envelope.method) return fail("child CDP notification omitted method");

  json::Value params = json::take(message, "params");
  // Absent and null params both become an empty object, so a settlement event without params
  // passes the object check and is judged by its projection.
  if (params.is_null()) params.emplace_object();
  return project_notification(*std::move(envelope.method), params, depth);
}

}  // namespace galvertine::managed_browser
