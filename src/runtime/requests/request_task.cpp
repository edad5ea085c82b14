#include "runtime/requests/request_task.h"

#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "async/pool.h"
#include "base/memory.h"
#include "base/time.h"
#include "json/writer.h"
#include "logging/log.h"
#include "runtime/identity.h"
#include "runtime/requests/dispatcher.h"

namespace galvertine::runtime {
namespace {

using MethodOutcome = RuntimeResult<json::Value>;

// An operation or a closed session leaves much freed memory behind: page captures, decision requests, observations.
bool leaves_much_freed_memory(std::string_view method) {
  return method.starts_with("agent/") || method == "session/close";
}

void log_outcome(const protocol::RpcRequest& request, base::Duration duration, const MethodOutcome& outcome) {
  if (!logging::is_enabled(logging::Severity::Debug)) return;
  const std::uint64_t param_bytes = json::serialized_size(request.params);
  const std::uint64_t duration_ms = base::to_millis(duration);
  const bool ok = outcome.has_value();
  std::vector<logging::Field> fields{
      {"method", request.method}, {"param_bytes", param_bytes}, {"duration_ms", duration_ms}, {"ok", ok}};
  if (!ok) fields.emplace_back("error", outcome.error());
  logging::emit(logging::Severity::Debug, kLogTarget, "rpc", fields);
}

// A reply that cannot be written has nobody left to read it.
Task<> send_reply(protocol::RpcPeer& peer, std::int64_t id, const MethodOutcome& outcome) {
  if (outcome) {
    (void)co_await peer.send_success_response(id, *outcome);
  } else if (const auto& reply = outcome.error().reply()) {
    (void)co_await peer.send_error_response(id, *reply);
  }
}

Task<> shut_down(RuntimeState& state) {
  state.requests.cancel_all_requests();
  co_await close_all_sessions(state);
  state.peer->close(protocol::RpcError::closed("runtime shutdown requested"));
}

Task<> serve_request(RuntimeState& state, const protocol::RpcRequest& request, async::CancellationSignal cancellation) {
  const base::Instant start = base::now();
  const MethodOutcome outcome = co_await dispatch_sdk_method(state, request, cancellation);
  log_outcome(request, base::elapsed_since(start), outcome);
  if (!cancellation.is_cancelled()) co_await send_reply(*state.peer, request.id, outcome);
  state.requests.untrack_request(request.id);
  if (leaves_much_freed_memory(request.method)) co_await async::run_on_pool(base::return_free_memory);
  if (outcome && request.method == kShutdownMethod) co_await shut_down(state);
}

}  // namespace

Task<> handle_request_task(RuntimeState& state, protocol::RpcRequest request, async::CancellationSignal cancellation) {
  try {
    co_await serve_request(state, request, std::move(cancellation));
  } catch (const std::exception& failure) {
    throw std::runtime_error(fmt::format("request {} ({}): {}", request.id, request.method, failure.what()));
  }
}

}  // namespace galvertine::runtime
