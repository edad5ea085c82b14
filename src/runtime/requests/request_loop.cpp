#include "runtime/requests/request_loop.h"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "async/spawn.h"
#include "json/view.h"
#include "protocol/wire/routing.h"
#include "runtime/requests/request_task.h"

namespace galvertine::runtime {
namespace {

using protocol::RpcError;
using protocol::RpcNotification;
using protocol::RpcRequest;

Task<> start_request(RuntimeState& state, async::TaskSet& tasks, RpcRequest request) {
  if (const auto cancellation = state.requests.track_request(request.id)) {
    tasks.spawn(handle_request_task(state, std::move(request), *cancellation));
    co_return;
  }
  (void)co_await state.peer->send_error_response(
      request.id, {.code = "BAD_REQUEST", .message = fmt::format("duplicate active request ID: {}", request.id)});
}

void apply_cancel(RuntimeState& state, const RpcNotification& notification) {
  if (!notification.attachment.empty()) {
    return state.peer->close(RpcError::closed("runtime/cancel does not accept an attachment"));
  }
  const auto id = json::View(notification.params)["id"].int64();
  if (!id) return state.peer->close(RpcError::closed("runtime/cancel requires a numeric params.id"));
  state.requests.cancel_request(*id);
}

void handle_notification(RuntimeState& state, RpcNotification notification) {
  if (notification.method == protocol::kBridgeEventMethod) {
    std::optional<json::Value> params;
    if (!notification.params.is_null()) params.emplace(std::move(notification.params));
    state.event_router.handle_bridge_event(std::move(params), notification.attachment);
  } else if (notification.method == "runtime/cancel") {
    apply_cancel(state, notification);
  }
}

Task<> run_request_loop(RuntimeState& state, protocol::InboundQueue& inbound) {
  async::TaskSet tasks;
  while (auto next = co_await inbound.receive()) {
    if (auto* request = std::get_if<RpcRequest>(&next->message)) {
      co_await start_request(state, tasks, std::move(*request));
      continue;
    }
    if (auto* events = std::get_if<protocol::EventBatch>(&next->message)) {
      for (RpcNotification& event : *events) handle_notification(state, std::move(event));
    } else {
      handle_notification(state, std::get<RpcNotification>(std::move(next->message)));
    }
    next->ack.send();
  }
  co_await tasks.join_all();
  co_await close_all_sessions(state);
}

}  // namespace

Task<> serve_connection(RuntimeState& state, std::unique_ptr<protocol::MessageInput> input) {
  const auto inbound = std::make_shared<protocol::InboundQueue>(protocol::kInboundQueueCapacity);
  const async::TaskHandle reader = async::spawn(protocol::read_frames(state.peer, std::move(input), inbound));
  co_await run_request_loop(state, *inbound);
}

}  // namespace galvertine::runtime
