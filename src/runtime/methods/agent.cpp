/*
 * Runs the agent loop on a session's page for a goal or for a single instruction. Both methods
 * parse the parameters and refuse blank text before they queue for the session, then take its
 * turn, combine the caller's options with the session's defaults and await run_operation. The turn
 * is a local of the method, so the session's lock stays held until the loop has ended and its
 * reply is built.
 */
#include "runtime/methods/agent.h"

#include "agent/operation.h"
#include "protocol/sdk/agent_params.h"
#include "runtime/methods/operation_errors.h"

namespace galvertine::runtime {
namespace {

// Borrows the session, so the caller must keep its SessionTurn alive across the await. The turn
// has to come from take_agent_turn: the API key is dereferenced below without a test.
MethodTask run_operation(const MethodCall& call, const Session& session, std::string session_id, std::string goal,
                         agent::ResolvedAgentOptions options) {
  page_settle::ProbeSetup target{.peer = call.state.peer,
                                 .page = session.page,
                                 .coordinator = CO_TRY(session_settlement_coordinator(session)),
                                 .trace_broker = session_browser_wide_trace_broker(session),
                                 .trace_context_key = session_trace_context_key(session)};
  auto result = co_await agent::run_agent_operation({.session_id = std::move(session_id),
                                                     .goal = std::move(goal),
                                                     .options = std::move(options),
                                                     .target = std::move(target),
                                                     .event_router = call.state.event_router,
                                                     .api_key = *session.config.api_key,
                                                     .hosted_request_timeout = session.config.llm_timeout,
                                                     .cancellation = call.cancellation});
  if (!result) co_return fail(classify_operation_error(result.error()));
  // A cancellation noticed only after the loop has succeeded still wins: the finished result is
  // dropped and the request fails as cancelled.
  CO_TRY(call.checkpoint());
  co_return protocol::serialize_run_result(*result);
}

}  // namespace

MethodTask agent_run(const MethodCall& call) {
  const auto params = CO_TRY(call.read_params(protocol::parse_agent_run_params));
  CO_TRY(require_text("goal", params.goal));
  const SessionTurn turn = CO_TRY(co_await take_agent_turn(call, params.session_id, "run"));
  const auto defaults = CO_TRY(default_agent_options(*turn.session));
  co_return co_await run_operation(call, *turn.session, params.session_id, params.goal,
                                   agent::resolve_run_options(defaults, params.options));
}

MethodTask agent_step(const MethodCall& call) {
  const auto params = CO_TRY(call.read_params(protocol::parse_agent_step_params));
  CO_TRY(require_text("instruction", params.instruction));
  const SessionTurn turn = CO_TRY(co_await take_agent_turn(call, params.session_id, "step"));
  const auto defaults = CO_TRY(default_agent_options(*turn.session));
  // A step has defaults of its own besides the general agent ones. If those stored in the
  // session's configuration cannot be read, the call fails as invalid params, even when its own
  // parameters are fine.
  const auto step_defaults = CO_TRY(map_error(
      protocol::read_default_step_options(turn.session->config.default_step_options), &RuntimeError::invalid_params));
  co_return co_await run_operation(call, *turn.session, params.session_id, params.instruction,
                                   agent::resolve_step_options(defaults, step_defaults, params.options));
}

}  // namespace galvertine::runtime
