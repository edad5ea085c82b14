#include "trace_broker/action_hold.h"

#include "trace_broker/chrome/tracer.h"

namespace galvertine::trace_broker {

ActionHold::ActionHold(const std::shared_ptr<Tracer>& tracer) : tracer_(tracer) {
  tracer->begin_action();
}

ActionHold::~ActionHold() {
  if (const auto tracer = tracer_.lock()) tracer->end_action();
}

}  // namespace galvertine::trace_broker
