// What the SDK is told when an operation fails. The service's own wording stays in the log.
#pragma once

#include "agent/operation_error.h"
#include "retrieval/retrieve_operation.h"
#include "runtime/runtime_error.h"

namespace galvertine::runtime {

RuntimeError classify_operation_error(const agent::OperationError& error);
RuntimeError classify_retrieval_error(const retrieval::RetrievalOperationError& error);

}  // namespace galvertine::runtime
