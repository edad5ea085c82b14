// How an SDK method fails: the text for the log, and the error reply for the SDK.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "async/task.h"
#include "base/result.h"
#include "json/value.h"
#include "managed_browser/browser_error.h"
#include "protocol/rpc_error.h"

namespace galvertine::runtime {

class RuntimeError {
 public:
  // These are answered with their text and no data.
  static RuntimeError invalid_params(std::string_view detail);
  static RuntimeError unknown_session(std::string_view session_id);
  static RuntimeError unknown_method(std::string_view method);
  RuntimeError(const protocol::RpcError& bridge_failure);
  static RuntimeError browser_policy(std::string_view detail);
  static RuntimeError api_key_required();
  static RuntimeError capability_unavailable(std::string_view capability);
  static RuntimeError agent(std::string_view cause);

  // The data of this one lists the keyword paths.
  static RuntimeError agent_schema_unsupported(std::string_view cause, json::Array keyword_paths);

  // In these the service's own wording reaches only the log, and the SDK gets a fixed message.
  static RuntimeError agent(std::string_view cause, protocol::RpcErrorBody reply);
  static RuntimeError retrieval(std::string_view cause, protocol::RpcErrorBody reply);
  static RuntimeError policy_violation(std::string message, json::Value body);

  static RuntimeError cancelled();

  // One of the kinds above, by the kind of the failure.
  RuntimeError(const managed_browser::BrowserError& failure);

  const std::string& text() const { return text_; }
  // Whether the request itself is at fault, whatever became of its browser: its parameters, its session, its method,
  // its key or the session's capability.
  bool is_request_fault() const;
  // Nothing for a cancelled request, which is not answered.
  const std::optional<protocol::RpcErrorBody>& reply() const { return reply_; }

 private:
  RuntimeError(std::string text, std::optional<protocol::RpcErrorBody> reply)
      : text_(std::move(text)), reply_(std::move(reply)) {}

  static RuntimeError answered_with_text(std::string code, std::string text);

  std::string text_;
  std::optional<protocol::RpcErrorBody> reply_;
};

template <class T>
using RuntimeResult = Result<T, RuntimeError>;
template <class T>
using RuntimeTask = Task<RuntimeResult<T>>;

}  // namespace galvertine::runtime
