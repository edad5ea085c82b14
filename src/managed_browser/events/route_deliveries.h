// What event intake does with the events of a managed subscription.
//
// Tracing events go straight to the trace broker, and settlement events straight to the coordinator. Whatever needs the
// SDK, or must stay in order with what does, is queued for the event pump. An event that cannot be trusted fails the
// generation closed; a full queue only costs the event.
#pragma once

#include <memory>
#include <string_view>

#include "event_router/bridge_event_router.h"
#include "managed_browser/events/event_queue.h"
#include "managed_browser/events/session_route.h"
#include "managed_browser/generation/close_signal.h"

namespace galvertine::managed_browser {

std::shared_ptr<event_router::EventDelivery> make_managed_delivery(const ManagedSessionRoute& route,
                                                                   std::string_view method,
                                                                   std::shared_ptr<ManagedEventQueue> queue,
                                                                   std::shared_ptr<GenerationCloseSignal> close_signal);

}  // namespace galvertine::managed_browser
