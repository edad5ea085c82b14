#include "retrieval/finalization.h"

#include "base/text.h"
#include "logging/log.h"

namespace galvertine::retrieval {
namespace {

constexpr std::size_t kMaxLoggedReasonScalars = 500;

}  // namespace

RetrievalIncomplete OperationAccount::give_up(std::string_view event, std::string_view reason, bool retryable) const {
  logging::warn(log_target, event,
                {{"run_id", trace_id}, {"reason", base::truncate_with_ellipsis(reason, kMaxLoggedReasonScalars)}});
  return {.retryable = retryable, .trace_id = trace_id, .cost_usd = cost_usd, .tokens = tokens};
}

Result<RetrievalResult, RetrievalIncomplete> conclude_retrieval(service_client::FinalizeExchangeResult finalized,
                                                                const OperationAccount& operation) {
  using service_client::Completion;
  if (finalized.completion.value_or(Completion::Failed) == Completion::Failed) {
    return fail(operation.give_up("retrieval finalization failed",
                                  finalized.reason.value_or("finalization did not produce a result"),
                                  finalized.retryable.value_or(true)));
  }

  RetrievalResult result;
  result.summary.truncated_source_pages = std::move(finalized.truncated_source_pages);
  if (finalized.completion == Completion::Success) {
    result.value = std::move(finalized.value);
    result.summary.status = protocol::RetrievalStatus::Success;
    result.summary.message = "Retrieved requested information.";
  } else {
    result.summary.status = protocol::RetrievalStatus::Unavailable;
    result.summary.message = "The requested information was not available.";
    result.summary.retryable = finalized.retryable.value_or(false);
  }
  return result;
}

}  // namespace galvertine::retrieval
