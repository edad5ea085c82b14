#include "agent/steps/memory_actions.h"

namespace galvertine::agent {
namespace {

DispatchOutcome answered(bool success, std::string message, service_client::Usage usage = {}) {
  return {.outcome = {.success = success, .result = std::move(message), .did_state_change = false}, .usage = usage};
}

}  // namespace

OperationTask<DispatchOutcome> MemoryActions::retrieve(const actions::Retrieve& action, std::string url,
                                                       RetrievalMemory& memory) {
  auto capture = co_await retrieval::capture_retrieval_page(context_.peer(), context_.page(), visits_);
  if (!capture) co_return fail(ActionExecutionFailure{capture.error().text()});

  service_client::RetrieveRequest request{
      .request = action.request, .capture = *std::move(capture), .session = memory.session};
  // A session knows the schema that it was started with.
  if (memory.session.is_null()) request.result_schema = context_.options().result_schema;
  auto retrieved = CO_TRY(co_await service_client::run_retrieve_exchange(
      *context_.client, context_.exchange_context(std::move(url)), std::move(request)));

  memory.session = std::move(retrieved.session);
  memory.latest = retrieved.unresolved ? LatestRetrieve::Unresolved : LatestRetrieve::Resolved;
  DispatchOutcome dispatched = answered(!retrieved.unresolved, std::move(retrieved.message), retrieved.usage);
  if (retrieved.memory_effect) {
    dispatched.outcome.service_effect.emplace(action_effects::service_effect(*retrieved.memory_effect));
  }
  co_return dispatched;
}

OperationTask<DispatchOutcome> MemoryActions::query(const actions::QueryMemory& action, std::string url,
                                                    const RetrievalMemory& memory) const {
  if (memory.latest == LatestRetrieve::None) {
    co_return answered(false, "query_memory requires at least one successful retrieve first.");
  }
  if (memory.latest == LatestRetrieve::Unresolved) {
    co_return answered(false, "query_memory is blocked until the unresolved retrieve succeeds.");
  }
  auto answer = CO_TRY(co_await service_client::run_query_memory_exchange(
      *context_.client, context_.exchange_context(std::move(url)), action.question, memory.session));
  co_return answered(answer.success, std::move(answer.message), answer.usage);
}

}  // namespace galvertine::agent
