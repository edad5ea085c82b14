#include "agent/operation_error.h"

#include "base/overloaded.h"

namespace galvertine::agent {

std::string format_operation_error(const OperationError& error) {
  return base::match(
      error, [](const service_client::HostedClientError& e) { return "hosted v2 client setup failed: " + e.text(); },
      [](const PerceptionFailure& e) { return "native perception failed: " + e.cause; },
      [](const ActionExecutionFailure& e) { return "native action execution failed: " + e.cause; },
      [](const RetrievalFinalization& e) { return "native retrieval finalization failed: " + e.cause.text(); },
      [](const RetrievalIncomplete&) { return std::string(RetrievalIncomplete::kText); },
      [](const Cancelled&) { return Cancelled::text(); });
}

}  // namespace galvertine::agent
