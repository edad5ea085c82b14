#include "service_client/calls/decision.h"

#include <memory>
#include <utility>

#include "async/pool.h"
#include "logging/log.h"
#include "service_client/log_target.h"

namespace galvertine::service_client {
namespace {

using SharedRequest = std::shared_ptr<const DecisionRequest>;

HostedResult<SharedRequest> fit_and_share(DecisionRequest request) {
  TRY(fit_to_wire_budget(request));
  return std::make_shared<const DecisionRequest>(std::move(request));
}

Task<HostedResult<SharedRequest>> prepare(HostedDecisionClient& client, DecisionInput input) {
  CO_TRY(prepare_decision_input(input));
  RequestIdentity identity = CO_TRY(client.next_request_identity());
  co_return co_await async::run_on_pool([request = DecisionRequest{std::move(identity), std::move(input)}]() mutable {
    return fit_and_share(std::move(request));
  });
}

}  // namespace

Task<HostedResult<DecisionResponse>> request_decision(HostedDecisionClient& client, DecisionInput input) {
  const SharedRequest request = CO_TRY(co_await prepare(client, std::move(input)));
  const std::string& request_id = request->identity.request_id;
  logging::debug(kLogTarget, "decide request",
                 {{"request_id", request_id},
                  {"snapshot_version", request->input.snapshot_version},
                  {"has_browser_signals", request->input.raw_snapshot != nullptr}});

  const base::Instant started = base::now();
  const json::Value answer = CO_TRY(co_await client.send([request](json::Writer& writer) { writer.value(*request); }));
  DecisionResponse response =
      CO_TRY(failing_as(HostedClientError::Kind::ResponseProtocol, read_decision_response(answer)));
  logging::debug(kLogTarget, "decide response",
                 {{"request_id", request_id},
                  {"duration_ms", base::to_millis(base::elapsed_since(started))},
                  {"actions", response.actions.size()},
                  {"pending_search_queries", response.pending_search_queries},
                  {"pending_search_queries_after_actions", response.pending_search_queries_after_actions}});
  co_return response;
}

}  // namespace galvertine::service_client
