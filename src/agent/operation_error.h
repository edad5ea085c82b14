// How an agent operation fails. An action that fails is not among these: it is a result for the model to read.
#pragma once

#include <string>
#include <variant>

#include "async/cancellation.h"
#include "async/task.h"
#include "base/result.h"
#include "page_bridge/retrieval_capture_error.h"
#include "retrieval/finalization.h"
#include "service_client/error.h"

namespace galvertine::agent {

struct PerceptionFailure {
  std::string cause;
};

// Of the operation's own work on the page, outside the executor.
struct ActionExecutionFailure {
  std::string cause;
};

struct RetrievalFinalization {
  page_bridge::RetrievalCaptureError cause;
};

using retrieval::RetrievalIncomplete;

using async::Cancelled;

using OperationError = std::variant<service_client::HostedClientError, PerceptionFailure, ActionExecutionFailure,
                                    RetrievalFinalization, RetrievalIncomplete, Cancelled>;

std::string format_operation_error(const OperationError& error);

template <class T>
using OperationTask = Task<Result<T, OperationError>>;

}  // namespace galvertine::agent
