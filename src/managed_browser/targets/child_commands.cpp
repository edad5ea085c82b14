#include "managed_browser/targets/child_commands.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "async/timer.h"
#include "base/scope_exit.h"
#include "json/writer.h"
#include "protocol/bridge.h"

namespace galvertine::managed_browser {
namespace {

constexpr std::string_view kSendMessageToTarget = "Target.sendMessageToTarget";

// Each wrapping doubles the escapes in a message, and the page decides how deep its frames nest. Unchecked, a command
// would outgrow a frame at about twenty levels, which ends the connection to the SDK.
constexpr std::size_t kMaxWrappedMessageBytes = 8 * 1024 * 1024;

bool is_at_or_under(const TargetAddress& address, const TargetAddress& ancestor) {
  return address.flat_session == ancestor.flat_session &&
         std::ranges::mismatch(ancestor.path, address.path).in1 == ancestor.path.end();
}

ChildCommandError refusal(std::string_view route, std::string_view method, CdpErrorClass error) {
  return {fmt::format("{} CDP command {} failed: {}", route, method, cdp_error_text(error)), error};
}

ChildCommandError undelivered(std::string_view method) {
  return {fmt::format("failed to deliver child CDP command {}", method)};
}

Task<ChildCommandResult> await_response(async::OneshotReceiver<ChildResponse>& receiver, std::string_view method,
                                        base::Instant deadline) {
  const auto answered = co_await async::with_deadline(deadline, receiver.receive());
  if (!answered) {
    co_return fail(ChildCommandError{fmt::format("timed out waiting for child CDP response to {}", method)});
  }
  const std::optional<ChildResponse>& response = *answered;
  if (!response) co_return fail(ChildCommandError{"child CDP target detached"});
  if (response->error) co_return fail(refusal("child", method, *response->error));
  co_return {};
}

}  // namespace

TargetAddress TargetAddress::child(std::string session_id) const {
  TargetAddress address = *this;
  address.path.push_back(std::move(session_id));
  return address;
}

std::string TargetAddress::owner_key() const {
  std::string key = flat_session.id;
  for (const std::string& session_id : path) key.append("/").append(session_id);
  return key;
}

Task<ChildCommandResult> PendingChildResponses::send_child_cdp_command(TargetAddress target, std::string method,
                                                                       json::Object params) {
  if (target.path.empty()) co_return co_await send_direct(target.flat_session, method, std::move(params));
  co_return co_await send_nested(target, method, std::move(params));
}

Task<ChildCommandResult> PendingChildResponses::send_direct(const protocol::BridgeReference& session,
                                                            std::string_view method, json::Object params) {
  const auto reply =
      co_await async::with_timeout(kChildCommandTimeout, protocol::cdp_send(peer_, session, method, std::move(params)));
  if (!reply) co_return fail(ChildCommandError{fmt::format("timed out waiting for direct CDP response to {}", method)});
  if (!*reply) co_return fail(refusal("direct", method, classify_cdp_error(reply->error().text())));
  co_return {};
}

Task<ChildCommandResult> PendingChildResponses::send_nested(const TargetAddress& target, std::string_view method,
                                                            json::Object params) {
  constexpr std::uint64_t kLastId = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t first_id = next_command_id_;
  // The last id is never taken, so the ids of this command lie below it.
  const std::uint64_t end_id = std::min<std::uint64_t>(kLastId - first_id, target.path.size()) + first_id;
  const base::ScopeExit forget(
      [this, first_id, end_id] { entries_.erase(entries_.lower_bound(first_id), entries_.lower_bound(end_id)); });

  // From the inside out: each message becomes the params of the command that its parent session is sent.
  std::vector<async::OneshotReceiver<ChildResponse>> responses;
  std::string_view layer_method = method;
  for (TargetAddress answerer = target; !answerer.path.empty(); answerer.path.pop_back()) {
    if (next_command_id_ == kLastId) co_return fail(ChildCommandError{"child CDP message ID space exhausted"});
    const std::uint64_t id = next_command_id_++;
    auto [sender, receiver] = async::make_oneshot<ChildResponse>();
    entries_.emplace(id, Entry{answerer, std::move(sender)});
    responses.push_back(std::move(receiver));

    const std::string message =
        json::to_string(json::Object{{"id", id}, {"method", layer_method}, {"params", std::move(params)}});
    if (message.size() > kMaxWrappedMessageBytes) co_return fail(undelivered(method));
    params = json::Object{{"sessionId", answerer.path.back()}, {"message", message}};
    layer_method = kSendMessageToTarget;
  }

  const base::Instant deadline = base::from_now(kChildCommandTimeout);
  const auto sent = co_await async::with_deadline(
      deadline, protocol::cdp_send(peer_, target.flat_session, kSendMessageToTarget, std::move(params)));
  if (!sent || !*sent) co_return fail(undelivered(method));
  for (auto& response : responses) CO_TRY(co_await await_response(response, method, deadline));
  co_return {};
}

void PendingChildResponses::complete(const TargetAddress& sender, const ChildResponse& response) {
  const auto entry = entries_.find(response.command_id);
  if (entry == entries_.end() || entry->second.answerer != sender) return;
  entry->second.response.send(response);
  entries_.erase(entry);
}

void PendingChildResponses::fail_pending_child_responses(const TargetAddress& detached) {
  std::erase_if(entries_, [&](const auto& entry) { return is_at_or_under(entry.second.answerer, detached); });
}

}  // namespace galvertine::managed_browser
