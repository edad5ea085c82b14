/*
 * Performs the opening steps that session methods share: find the session, wait for its lock, then
 * check that the work may still go ahead. take_agent_turn builds on take_session_turn and adds the
 * conditions of agent work, one before the wait and one after it.
 */
#include "runtime/methods/method_call.h"

#include <utility>

#include <fmt/format.h>

#include "base/text.h"

namespace galvertine::runtime {

RuntimeTask<SessionTurn> take_session_turn(const MethodCall& call, std::string_view session_id) {
  std::shared_ptr<Session> session = CO_TRY(call.state.sessions.get_session(session_id));
  async::Permit permit = co_await session->operation_lock.acquire();
  // Both checks follow the wait, because the request can be cancelled or the browser lost while
  // another operation holds the lock.
  CO_TRY(call.checkpoint());
  CO_TRY(check_session_browser(*session));
  co_return SessionTurn{std::move(session), std::move(permit)};
}

RuntimeTask<SessionTurn> take_agent_turn(const MethodCall& call, std::string_view session_id,
                                         std::string_view capability) {
  const std::shared_ptr<Session> session = CO_TRY(call.state.sessions.get_session(session_id));
  // Tested before queuing, so a navigation-only session refuses at once instead of waiting for its
  // lock.
  if (session->capability == protocol::CapabilityMode::NavigationOnly) {
    co_return fail(RuntimeError::capability_unavailable(capability));
  }
  SessionTurn turn = CO_TRY(co_await take_session_turn(call, session_id));
  // Agent methods dereference the key without a test of their own and rely on this one.
  if (!session->config.api_key) co_return fail(RuntimeError::api_key_required());
  co_return turn;
}

RuntimeResult<void> require_text(std::string_view name, std::string_view text) {
  if (base::is_blank(text)) return fail(RuntimeError::invalid_params(fmt::format("{} must not be empty", name)));
  return {};
}

RuntimeResult<std::optional<protocol::AgentOptionsPatch>> default_agent_options(const Session& session) {
  return map_error(protocol::read_default_agent_options(session.config.default_agent_options),
                   &RuntimeError::invalid_params);
}

}  // namespace galvertine::runtime
