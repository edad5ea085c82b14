#include "trace_broker/chrome/trace_handle.h"

#include "trace_broker/chrome/tracer.h"

namespace galvertine::trace_broker {

TraceHandle::~TraceHandle() {
  if (const auto tracer = tracer_.lock()) tracer->fail_trace_capture(TraceFailure::OperationCancelled);
}

}  // namespace galvertine::trace_broker
