// The two actions that the service answers instead of the page: "retrieve" adds facts from the page to a memory
// session, and "queryMemory" asks about what that session holds.
//
// What the service could not find is a failed action, for the model to read. A failure of the capture or of an exchange
// ends the operation.
#pragma once

#include <string>

#include "agent/loop/steps.h"
#include "agent/steps/operation_context.h"
#include "retrieval/courier.h"

namespace galvertine::agent {

class MemoryActions {
 public:
  explicit MemoryActions(const OperationContext& context) : context_(context) {}

  // `url` is that of the perception which the action was decided on.
  OperationTask<DispatchOutcome> retrieve(const actions::Retrieve& action, std::string url, RetrievalMemory& memory);
  OperationTask<DispatchOutcome> query(const actions::QueryMemory& action, std::string url,
                                       const RetrievalMemory& memory) const;

 private:
  const OperationContext& context_;
  retrieval::RetrievalVisitState visits_;
};

}  // namespace galvertine::agent
