// A session is one page that the SDK has the runtime drive. The table and every method that is using it share it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "async/semaphore.h"
#include "async/task.h"
#include "base/secret_string.h"
#include "base/string_map.h"
#include "base/time.h"
#include "json/value.h"
#include "managed_browser/session_browser.h"
#include "protocol/bridge_value.h"
#include "protocol/sdk/session_params.h"
#include "runtime/runtime_error.h"

namespace galvertine::runtime {

struct SessionConfig {
  std::string sdk_session_id;
  // The only source of the key for agent operations: the environment is never read.
  std::optional<base::SecretString> api_key;
  base::Duration llm_timeout = 120s;
  // Both are kept as received, and read at each use.
  std::optional<json::Value> default_agent_options;
  std::optional<json::Value> default_step_options;
};

// A page of the SDK's own. Nothing reports its events, but an agent still needs a coordinator.
struct AttachedBrowser {
  std::shared_ptr<page_settle::SettlementCoordinator> settlement;
};

using SessionBrowser = std::variant<AttachedBrowser, managed_browser::ManagedSessionBrowser>;

struct Session {
  protocol::BridgeReference page;
  SessionConfig config;
  SessionBrowser browser;
  protocol::CapabilityMode capability = protocol::CapabilityMode::Agent;
  // Held for all work on the page, and for closing, so that no two methods of one session overlap.
  async::Mutex operation_lock;
};

RuntimeResult<std::shared_ptr<page_settle::SettlementCoordinator>> session_settlement_coordinator(
    const Session& session);

// Fails once the session's managed browser has closed, or is closing, and names the way out.
RuntimeResult<void> check_session_browser(const Session& session);

// The failure of a method of the session, or the plain fact that the session has lost its browser when that is what it
// came to. A failure that says its target has closed has the browser asked.
Task<RuntimeError> explain_session_failure(const Session& session, RuntimeError failure);

// Null unless the session has a trace context and GALVERTINE_BROWSER_WIDE_TRACE is set, to anything.
std::shared_ptr<trace_broker::TraceBroker> session_browser_wide_trace_broker(const Session& session);

// Only an agent-capable session in a managed browser has one.
std::optional<std::string> session_trace_context_key(const Session& session);

class SessionTable {
 public:
  // Answers the new session's id, a random UUID.
  std::string add(std::shared_ptr<Session> session);

  RuntimeResult<std::shared_ptr<Session>> get_session(std::string_view id) const;

  // Null when there is no such session.
  std::shared_ptr<Session> take(std::string_view id);
  std::vector<std::shared_ptr<Session>> take_all();

 private:
  base::StringMap<std::shared_ptr<Session>> sessions_;
};

}  // namespace galvertine::runtime
