/*
 * Closes sessions by waiting for each one's operation lock and then handing a managed browser back
 * to the table; an attached browser is not released.
 */
#include "runtime/runtime_state.h"

namespace galvertine::runtime {

Task<> close_session(RuntimeState& state, std::shared_ptr<Session> session) {
  const async::Permit turn = co_await session->operation_lock.acquire();
  if (const auto* const managed = std::get_if<managed_browser::ManagedSessionBrowser>(&session->browser)) {
    co_await state.browsers.release_session_browser(*managed);
  }
}

Task<> close_all_sessions(RuntimeState& state) {
  // The table is emptied before the first wait, so these sessions can no longer be looked up while
  // they close.
  for (std::shared_ptr<Session>& session : state.sessions.take_all()) co_await close_session(state, std::move(session));
}

}  // namespace galvertine::runtime
