#include "service_client/calls/exchanges.h"

#include <memory>
#include <utility>

namespace galvertine::service_client {
namespace {

json::Object build_exchange_request(const RequestIdentity& identity, const ExchangeContext& context,
                                    json::Object exchange) {
  json::Object perception{{"elements", json::Array()}, {"task", context.task}, {"title", ""}, {"url", context.url}};
  if (context.step_mode) perception["stepMode"] = to_json(*context.step_mode);

  json::Object request{
      {"protocolVersion", kProtocolVersion},
      {"executionProtocolVersion", kExecutionProtocolVersion},
      {"runId", identity.run_id},
      {"requestId", identity.request_id},
      {"clientSeq", identity.client_seq},
      {"snapshotVersion", 0},
  };
  request["perception"] = std::move(perception);
  request["retrievalExchange"] = std::move(exchange);
  json::set_if_present(request, "model", context.model);
  json::set_if_present(request, "mockLLM", context.mock_llm);
  return request;
}

json::Object new_exchange(std::string_view kind, json::Value session) {
  json::Object exchange;
  exchange["kind"] = kind;
  exchange["session"] = std::move(session);
  return exchange;
}

template <class Answer>
Task<HostedResult<Answer>> run_exchange(HostedDecisionClient& client, ExchangeContext context, json::Object exchange,
                                        Result<Answer, std::string> (*read_answer)(json::View)) {
  const RequestIdentity identity = CO_TRY(client.next_request_identity());
  const auto request =
      std::make_shared<const json::Object>(build_exchange_request(identity, context, std::move(exchange)));
  const json::Value answer = CO_TRY(co_await client.send([request](json::Writer& writer) { writer.value(*request); }));
  co_return failing_as(HostedClientError::Kind::ResponseProtocol, read_answer(answer));
}

}  // namespace

json::Object to_json(const StepMode& mode) {
  return {{"allowNavigation", mode.allow_navigation}, {"retrieval", mode.retrieval}};
}

Task<HostedResult<RetrieveExchangeResult>> run_retrieve_exchange(HostedDecisionClient& client, ExchangeContext context,
                                                                 RetrieveRequest retrieve) {
  json::Object exchange = new_exchange("retrieve", std::move(retrieve.session));
  exchange["request"] = retrieve.request;
  exchange["capture"] = std::move(retrieve.capture);
  json::set_if_present(exchange, "resultSchema", retrieve.result_schema);
  return run_exchange(client, std::move(context), std::move(exchange), read_retrieve_answer);
}

Task<HostedResult<QueryMemoryResult>> run_query_memory_exchange(HostedDecisionClient& client, ExchangeContext context,
                                                                std::string question, json::Value session) {
  json::Object exchange = new_exchange("query", std::move(session));
  exchange["question"] = question;
  return run_exchange(client, std::move(context), std::move(exchange), read_query_memory_answer);
}

Task<HostedResult<FinalizeExchangeResult>> run_finalize_exchange(HostedDecisionClient& client, ExchangeContext context,
                                                                 json::Value session) {
  return run_exchange(client, std::move(context), new_exchange("finalize", std::move(session)), read_finalize_answer);
}

}  // namespace galvertine::service_client
