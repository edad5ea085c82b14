/*
 * Keeps the table of sessions and answers questions about the browser behind one. Most answers
 * depend on which alternative the session's browser holds: a managed one can be lost and can carry
 * a trace, an attached one passes these checks untouched. Taking a session out of the table does
 * not end it, since methods that hold the pointer keep it alive.
 */
#include "runtime/session.h"

#include <utility>

#include "base/environment.h"
#include "base/ids.h"
#include "managed_browser/managed_browser_table.h"

namespace galvertine::runtime {

using managed_browser::ManagedBrowserTable;
using managed_browser::ManagedSessionBrowser;

namespace {

RuntimeError lost_browser() {
  return RuntimeError::browser_policy("the session's browser has closed; close the session and start a new one");
}

}  // namespace

RuntimeResult<std::shared_ptr<page_settle::SettlementCoordinator>> session_settlement_coordinator(
    const Session& session) {
  // Compiles for both alternatives because each has a member named settlement; another alternative
  // would need one as well.
  auto settlement = std::visit([](const auto& browser) { return browser.settlement; }, session.browser);
  if (!settlement)
    return fail(RuntimeError::browser_policy("agent-capable session is missing its settlement coordinator"));
  return settlement;
}

// An attached browser passes, since nothing here tracks whether it is still open.
RuntimeResult<void> check_session_browser(const Session& session) {
  const auto* const managed = std::get_if<ManagedSessionBrowser>(&session.browser);
  if (managed && ManagedBrowserTable::has_lost_browser(*managed)) return fail(lost_browser());
  return {};
}

// A fault of the request itself is returned as it is, because a lost browser did not cause it and
// a new session would not cure it.
Task<RuntimeError> explain_session_failure(const Session& session, RuntimeError failure) {
  const auto* const managed = std::get_if<ManagedSessionBrowser>(&session.browser);
  // A cancelled request is not answered, so there is nothing to explain.
  if (!managed || !failure.reply() || failure.is_request_fault()) co_return failure;
  if (!co_await ManagedBrowserTable::has_lost_browser(*managed, failure.text())) co_return failure;
  co_return lost_browser();
}

std::shared_ptr<trace_broker::TraceBroker> session_browser_wide_trace_broker(const Session& session) {
  const auto* const managed = std::get_if<ManagedSessionBrowser>(&session.browser);
  // Read on each call, so a change of the environment takes effect without a new session. The
  // result is also null when the managed browser has no trace.
  return managed && base::environment_variable("GALVERTINE_BROWSER_WIDE_TRACE") ? managed->trace : nullptr;
}

std::optional<std::string> session_trace_context_key(const Session& session) {
  const auto* const managed = std::get_if<ManagedSessionBrowser>(&session.browser);
  if (!managed || !managed->trace) return std::nullopt;
  return managed->browser_context_id;
}

std::string SessionTable::add(std::shared_ptr<Session> session) {
  std::string id = base::random_uuid();
  // The id is copied into the table, as it is still needed for the return.
  sessions_.insert_or_assign(id, std::move(session));
  return id;
}

RuntimeResult<std::shared_ptr<Session>> SessionTable::get_session(std::string_view id) const {
  const auto entry = sessions_.find(id);
  if (entry == sessions_.end()) return fail(RuntimeError::unknown_session(id));
  return entry->second;
}

std::shared_ptr<Session> SessionTable::take(std::string_view id) {
  const auto entry = sessions_.find(id);
  // Extracting the node lets the pointer be moved out and the entry removed in one step.
  return entry != sessions_.end() ? std::move(sessions_.extract(entry).mapped()) : nullptr;
}

std::vector<std::shared_ptr<Session>> SessionTable::take_all() {
  std::vector<std::shared_ptr<Session>> all;
  // The exchange leaves an empty table behind before the pointers are moved out of the old one.
  for (auto& [id, session] : std::exchange(sessions_, {})) all.push_back(std::move(session));
  return all;
}

}  // namespace galvertine::runtime
