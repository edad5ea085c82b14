// A session is one page that the SDK has the runtime drive. The table and every method that is using it share it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/semaphore.h"
#include "base/secret_string.h"
#include "base/string_map.h"
#include "base/time.h"
#include "json/value.h"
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

struct Session {
  protocol::BridgeReference page;
  SessionConfig config;
  protocol::CapabilityMode capability = protocol::CapabilityMode::Agent;
  // Held for all work on the page, and for closing, so that no two methods of one session overlap.
  async::Mutex operation_lock;
};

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
