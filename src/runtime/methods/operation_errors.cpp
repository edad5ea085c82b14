/*
 * Turns the failure of an agent or retrieval operation into the RuntimeError that the SDK
 * receives. Each classifier formats the whole error into one cause text, then picks the result by
 * the alternative that the error holds. Policy violations and cancellations get errors of their
 * own; the others become agent or retrieval errors, some with a reply body that says whether a
 * retry makes sense.
 */
#include "runtime/methods/operation_errors.h"

#include "base/overloaded.h"
#include "runtime/methods/operation_replies.h"

namespace galvertine::runtime {
namespace {

// The cause is the text of the whole operation error, formatted by the caller. It is not used for
// a Detailed error, which brings its own text and detail.
RuntimeError classify_finalization(const page_bridge::RetrievalCaptureError& error, const std::string& cause) {
  using Kind = page_bridge::RetrievalCaptureError::Kind;
  if (error.kind() == Kind::Detailed) return RuntimeError::policy_violation(error.text(), error.detail());
  if (error.kind() != Kind::UnsupportedSchema) return RuntimeError::agent(cause);
  return RuntimeError::agent_schema_unsupported(cause, json::array_of(error.schema_locations()));
}

}  // namespace

RuntimeError classify_operation_error(const agent::OperationError& error) {
  const std::string cause = agent::format_operation_error(error);
  // The generic lambda at the end takes each alternative not named before it, so a new kind of
  // failure becomes a plain agent error without a reply body.
  return base::match(
      error,
      [&](const service_client::HostedClientError& hosted) {
        // The dereference relies on is_policy_violation() being true only when there is a body.
        if (hosted.is_policy_violation()) return RuntimeError::policy_violation(hosted.message, *hosted.body);
        return RuntimeError::agent(cause, hosted_failure_reply(hosted));
      },
      [&](const agent::RetrievalFinalization& finalization) {
        return classify_finalization(finalization.cause, cause);
      },
      [&](const agent::RetrievalIncomplete& incomplete) {
        return RuntimeError::agent(cause, incomplete_retrieval_reply(incomplete));
      },
      [](const async::Cancelled&) { return RuntimeError::cancelled(); },
      [&](const auto&) { return RuntimeError::agent(cause); });
}

// There is no generic lambda here, unlike in classify_operation_error, so an alternative added to
// the retrieval error needs a handler of its own.
RuntimeError classify_retrieval_error(const retrieval::RetrievalOperationError& error) {
  const std::string cause = retrieval::format_retrieval_error(error);
  return base::match(
      error,
      [&](const service_client::HostedClientError& hosted) {
        if (hosted.is_policy_violation()) return RuntimeError::policy_violation(hosted.message, *hosted.body);
        return RuntimeError::retrieval(cause, hosted_failure_reply(hosted));
      },
      [&](const retrieval::RetrievalIncomplete& incomplete) {
        return RuntimeError::retrieval(cause, incomplete_retrieval_reply(incomplete));
      },
      [](const async::Cancelled&) { return RuntimeError::cancelled(); });
}

}  // namespace galvertine::runtime
