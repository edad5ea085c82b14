#include "managed_browser/events/event_pump.h"

#include <utility>
#include <vector>

#include "async/combine.h"
#include "async/timer.h"
#include "base/overloaded.h"
#include "base/scope_exit.h"
#include "managed_browser/browser_error.h"
#include "managed_browser/events/settlement_routing.h"
#include "managed_browser/ingress/event_names.h"
#include "managed_browser/log_target.h"
#include "managed_browser/targets/policy_steps.h"
#include "managed_browser/targets/target_policy.h"
#include "protocol/bridge.h"

namespace galvertine::managed_browser {
namespace {

constexpr base::Duration kDomRefreshTimeout = 3s;

std::vector<std::string_view> events_of(const TargetSession& target) {
  std::vector methods{kAttachedToTarget, kReceivedMessageFromTarget, kDetachedFromTarget, kFrameNavigated,
                      kFrameDetached};
  if (target.settlement) {
    std::ranges::remove_copy_if(kSettlementEvents, std::back_inserter(methods), is_frame_ownership_event);
  }
  return methods;
}

class EventPump : PumpParts {
 public:
  explicit EventPump(PumpParts parts) : PumpParts(parts) {}

  Task<> handle(QueuedEvent queued);

 private:
  Task<> handle_browser_event(ManagedEvent event);
  Task<> attach_root_target(AttachedTargetRecord record);
  Task<> retire_root_attachment(const AttachedTargetRecord& record);
  Task<> detach_flattened_session(std::string_view session_id);

  Task<> handle_target_event(const TargetSession& route, ManagedEvent event);
  void attach_child_target(const TargetSession& route, const TargetAddress& parent, AttachedTargetRecord record);
  Result<void, std::string> route_child_event(const TargetSession& route, const std::string& owner_key,
                                              SettlementEvent event);
  void route_own_event(const TargetSession& route, SettlementEvent event);
  Task<> refresh_managed_dom_tree(const TargetSession& route);

  void record_owner(const PolicyTarget& target);
  void forget_session(const TargetSession& route, const TargetAddress& session);
};

Task<> EventPump::handle(QueuedEvent queued) {
  const auto* const refresh = std::get_if<DomRefreshRequest>(&queued.item);
  // Cleared first, so that a document replaced during the refresh asks for another.
  if (refresh) *refresh->pending = false;

  const auto route = hooks.find_route(queued.subscription_id);
  if (!route) co_return;
  const auto* const target = std::get_if<TargetSession>(route.get());
  if (refresh) {
    co_await refresh_managed_dom_tree(*target);
  } else if (target) {
    co_await handle_target_event(*target, std::get<ManagedEvent>(std::move(queued.item)));
  } else {
    co_await handle_browser_event(std::get<ManagedEvent>(std::move(queued.item)));
  }
}

Task<> EventPump::handle_browser_event(ManagedEvent event) {
  if (auto* const attached = std::get_if<AttachedTargetRecord>(&event.body)) {
    co_await attach_root_target(std::move(*attached));
  } else if (const auto* const detached = std::get_if<DetachedTarget>(&event.body)) {
    co_await detach_flattened_session(detached->session_id);
  }
}

Task<> EventPump::attach_root_target(AttachedTargetRecord record) {
  if (!record.waiting_for_debugger) {
    logging::error(kLogTarget, "browser-level target was not paused for native policy",
                   {{"target_type", record.type}, {"target_id", record.target_id}});
    co_return co_await retire_root_attachment(record);
  }
  const OwningContext context = registry.lookup(record.browser_context_id);
  const auto log_failure = [&](std::string_view message, const std::string& error) {
    logging::error(kLogTarget, message,
                   {{"target_type", record.type}, {"target_id", record.target_id}, {"error", error}});
  };

  const auto session = co_await protocol::bridge_create_flat_cdp_session(peer, browser_session, record.session_id);
  if (!session) {
    log_failure("could not address the original flattened CDP target session", session.error().text());
    co_return co_await retirement.retire_managed_target(context, record.target_id);
  }
  const TargetSession route{*session, record.browser_context_id, context ? context->settlement : nullptr};
  if (!hooks.add_flattened_session(record.session_id, route)) {
    logging::error(kLogTarget, "duplicate flattened target session", {{"flat_session_id", record.session_id}});
  }
  PolicyTarget target{record, {.flat_session = *session}, context};
  record_owner(target);

  if (const auto subscribed = co_await hooks.subscribe_managed_cdp_events(route, events_of(route)); !subscribed) {
    log_failure("could not subscribe to the original flattened CDP target session", error_text(subscribed.error()));
    co_await detach_flattened_session(record.session_id);
    co_return co_await retirement.retire_managed_target(context, record.target_id);
  }
  if (record.type == "page") hooks.note_nested_auto_attach(*session);
  hooks.spawn_policy_task(apply_target_policy(std::move(target), commands, retirement));
}

Task<> EventPump::retire_root_attachment(const AttachedTargetRecord& record) {
  logging::error(kLogTarget, "fail-closed: retiring a root attachment", {{"target_id", record.target_id}});
  co_await retirement.retire_managed_target(registry.lookup(record.browser_context_id), record.target_id);
}

Task<> EventPump::detach_flattened_session(std::string_view session_id) {
  const std::optional<TargetSession> route = hooks.take_flattened_session(session_id);
  if (!route) co_return;
  forget_session(*route, {.flat_session = route->session});
  co_await hooks.release_flattened_session(route->session);
}

Task<> EventPump::handle_target_event(const TargetSession& route, ManagedEvent event) {
  const TargetAddress sender{route.session, std::move(event.path)};
  bool is_broken = false;
  base::match(
      std::move(event.body),
      [&](AttachedTargetRecord record) { attach_child_target(route, sender, std::move(record)); },
      [&](DetachedTarget detached) { forget_session(route, sender.child(std::move(detached.session_id))); },
      [&](const ChildResponse& response) { commands.complete(sender, response); },
      [&](SettlementEvent settlement) {
        if (sender.path.empty()) return route_own_event(route, std::move(settlement));
        is_broken = !route_child_event(route, sender.owner_key(), std::move(settlement));
      });
  // The message does not say which target the child session belongs to.
  if (is_broken) co_await retirement.retire_managed_target(registry.lookup(route.browser_context_id), std::nullopt);
}

void EventPump::attach_child_target(const TargetSession& route, const TargetAddress& parent,
                                    AttachedTargetRecord record) {
  if (!record.browser_context_id) record.browser_context_id = route.browser_context_id;
  PolicyTarget target{record, parent.child(record.session_id), registry.lookup(record.browser_context_id)};
  record_owner(target);
  hooks.spawn_policy_task(apply_target_policy(std::move(target), commands, retirement));
}

Result<void, std::string> EventPump::route_child_event(const TargetSession& route, const std::string& owner_key,
                                                       SettlementEvent event) {
  if (!is_settlement_event(event.method)) return {};
  if (route.browser_context_id) TRY(record_frame_ownership(trace, owner_key, *route.browser_context_id, event));
  if (route.settlement) route_settlement_event(*route.settlement, owner_key, std::move(event));
  return {};
}

void EventPump::route_own_event(const TargetSession& route, SettlementEvent event) {
  if (route.browser_context_id) {
    if (const auto owned = record_frame_ownership(trace, route.session.id, *route.browser_context_id, event); !owned) {
      if (route.settlement) route.settlement->record_settle_signal("trace.owner-event-malformed");
      logging::warn(kLogTarget, "malformed trace ownership event",
                    {{"method", event.method}, {"error", owned.error()}});
    }
  }
  if (route.settlement) route_settlement_event(*route.settlement, route.session.id, std::move(event));
}

// Only the asking counts, which has Chrome report the DOM's changes again; the tree is checked and not built.
Task<> EventPump::refresh_managed_dom_tree(const TargetSession& route) {
  const auto reply = co_await async::with_timeout(
      kDomRefreshTimeout, protocol::cdp_send(peer, route.session, "DOM.getDocument", dom_get_document_params(),
                                             protocol::AnswerForm::Outline));
  if (reply && *reply) co_return;
  route.settlement->record_dom_refresh_failed();
  const std::string error = reply ? error_text(reply->error()) : "timed out waiting for DOM.getDocument";
  logging::warn(kLogTarget, "managed DOM event coverage could not be refreshed", {{"error", error}});
}

void EventPump::record_owner(const PolicyTarget& target) {
  if (!target.context) return;
  trace.record_trace_owner(target.address.owner_key(), target.record.target_id, *target.record.browser_context_id);
}

void EventPump::forget_session(const TargetSession& route, const TargetAddress& session) {
  const std::string owner_key = session.owner_key();
  trace.release_trace_owner(owner_key);
  if (route.settlement) route.settlement->record_target_detached(owner_key);
  commands.fail_pending_child_responses(session);
}

}  // namespace

Task<> run_managed_event_pump(PumpParts parts) {
  // However the pump ends, stopped or aborted, intake is refused from then on and counts what it loses as overflow.
  const base::ScopeExit refuse_events([&queue = parts.queue] { queue.close(); });
  EventPump pump(parts);
  while (true) {
    auto next = co_await async::race(parts.close_signal.wait_generation_closed(), parts.queue.receive());
    if (next.index() == 0 || !std::get<1>(next)) break;
    co_await pump.handle(*std::get<1>(std::move(next)));
  }
}

}  // namespace galvertine::managed_browser
