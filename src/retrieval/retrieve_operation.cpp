#include "retrieval/retrieve_operation.h"

#include "base/ids.h"
#include "base/overloaded.h"
#include "retrieval/courier.h"
#include "service_client/calls/exchanges.h"

namespace galvertine::retrieval {
namespace {

using service_client::HostedClientError;

constexpr std::string_view kOperationsLogTarget = "galvertine_runtime::retrieval_operations";

HostedClientError capture_failure(const RetrievalCaptureError& error) {
  return service_client::hosted_error(HostedClientError::Kind::ResponseProtocol,
                                      "retrieval capture failed: " + error.text());
}

OperationAccount account_of(const std::string& operation_id, const service_client::Usage& usage) {
  return {.log_target = kOperationsLogTarget,
          .trace_id = operation_id,
          .cost_usd = usage.cost_usd.value_or(0),
          .tokens = protocol::TokenCounts{.input = usage.tokens.input_tokens,
                                          .output = usage.tokens.output_tokens,
                                          .cached = usage.tokens.cached_input_tokens}};
}

}  // namespace

std::string format_retrieval_error(const RetrievalOperationError& error) {
  return base::match(
      error, [](const HostedClientError& hosted) { return "hosted v2 client setup failed: " + hosted.text(); },
      [](const RetrievalIncomplete&) { return std::string(RetrievalIncomplete::kText); },
      [](const Cancelled&) { return Cancelled::text(); });
}

Task<Result<RetrieveOutcome, RetrievalOperationError>> run_retrieve_operation(RetrieveOperationRequest request) {
  const std::string operation_id = base::new_operation_id();
  const auto client =
      CO_TRY(service_client::new_hosted_decision_client(request.api_key, request.hosted_request_timeout, operation_id));

  RetrievalVisitState visits;
  json::Value capture =
      CO_TRY(map_error(co_await capture_retrieval_page(request.peer, request.page, visits), capture_failure));
  if (request.cancellation.is_cancelled()) co_return fail(Cancelled{});

  const service_client::ExchangeContext context{
      .task = request.prompt, .url = std::string(json::View(capture)["url"].string_or("")), .model = request.model};
  auto retrieved = CO_TRY(co_await service_client::run_retrieve_exchange(
      *client, context,
      {.request = request.prompt, .capture = std::move(capture), .result_schema = std::move(request.schema)}));
  if (request.cancellation.is_cancelled()) co_return fail(Cancelled{});
  service_client::Usage usage = retrieved.usage;
  if (retrieved.unresolved) {
    co_return fail(account_of(operation_id, usage)
                       .give_up("retrieval request remained unresolved", retrieved.message, /*retryable=*/true));
  }

  auto finalized =
      CO_TRY(co_await service_client::run_finalize_exchange(*client, context, std::move(retrieved.session)));
  usage += finalized.usage;
  const OperationAccount account = account_of(operation_id, usage);
  RetrievalResult result = CO_TRY(conclude_retrieval(std::move(finalized), account));
  co_return RetrieveOutcome{.result = std::move(result),
                            .cost_usd = account.cost_usd,
                            .tokens = *account.tokens,
                            .final_url = context.url,
                            .trace_id = operation_id};
}

}  // namespace galvertine::retrieval
