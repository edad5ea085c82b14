#include "protocol/bridge.h"

#include <utility>

#include <fmt/format.h>

#include "async/timer.h"

namespace galvertine::protocol {
namespace {

json::Array encode_bridge_value_list(BridgeArgs args) {
  json::Array encoded;
  encoded.reserve(args.size());
  for (BridgeValue& arg : args) encoded.push_back(std::move(arg).json());
  return encoded;
}

json::Object call_params(const BridgeReference& target, std::string_view method, BridgeArgs args) {
  return {{"target", encode_bridge_reference(target)},
          {"method", method},
          {"args", encode_bridge_value_list(std::move(args))}};
}

RpcTask<BridgeReference> expect_reference(RpcTask<BridgeReply> request, std::string complaint) {
  const BridgeReply reply = CO_TRY(co_await std::move(request));
  auto reference = reply.value.reference();
  if (!reference) co_return fail(RpcError::unexpected_value(std::move(complaint)));
  co_return *std::move(reference);
}

RpcTask<BridgeReference> request_reference(RpcPeer& peer, std::string_view method, json::Object params,
                                           LateAnswer late_answer) {
  return expect_reference(peer.request(std::string(method), std::move(params), {}, late_answer),
                          fmt::format("{} did not return a reference", method));
}

// A request that is answered by an object with one member of interest.
template <class T>
struct MemberRequest {
  std::string_view method;
  std::string_view key;
  std::string_view description;
  std::optional<T> (json::View::*read)() const;
};

template <class T>
RpcTask<T> request_member(std::shared_ptr<RpcPeer> peer, MemberRequest<T> shape, json::Object params) {
  const auto missing = [&](std::string_view what) {
    return fail(RpcError::unexpected_value(fmt::format("{} did not return {}", shape.method, what)));
  };
  const BridgeReply reply = CO_TRY(co_await peer->request(std::string(shape.method), std::move(params)));
  if (reply.value.kind() != BridgeKind::Object) co_return missing("an object");
  std::optional<T> member = (reply.value.view()[shape.key].*shape.read)();
  if (!member) co_return missing(shape.description);
  co_return *std::move(member);
}

RpcTask<OwnedReference> take_ownership(std::shared_ptr<RpcPeer> peer, RpcTask<BridgeReference> request) {
  BridgeReference reference = CO_TRY(co_await std::move(request));
  co_return OwnedReference(*peer, std::move(reference));
}

RpcTask<OwnedAnswer> request_owning(std::shared_ptr<RpcPeer> peer, std::string method, json::Object params) {
  BridgeReply reply =
      CO_TRY(co_await peer->request(std::move(method), std::move(params), {}, LateAnswer::ReleaseReference));
  OwnedAnswer answer = {.value = std::move(reply.value)};
  if (auto reference = answer.value.reference()) answer.object.emplace(*peer, *std::move(reference));
  co_return answer;
}

RpcTask<json::Value> wire_value(RpcTask<BridgeReply> request) {
  BridgeReply reply = CO_TRY(co_await std::move(request));
  co_return RpcResult<json::Value>(std::in_place, std::move(reply.value).json());
}

RpcTask<json::Value> script_answer(RpcTask<BridgeReply> request) {
  BridgeReply reply = CO_TRY(co_await std::move(request));
  co_return page_script_answer(std::move(reply.value).json());
}

RpcTask<json::Value> refuse(RpcError error) {
  co_return fail(std::move(error));
}

RpcResult<BridgeArgs> cdp_args(std::string_view method, json::Object params) {
  BridgeArgs args{method};
  args.push_back(TRY(decode_bridge_response(std::move(params))));
  return args;
}

}  // namespace

RpcTask<BridgeReference> bridge_root(RpcPeer& peer, std::string_view name) {
  return request_reference(peer, "bridge/root", {{"name", name}}, LateAnswer::Drop);
}

RpcTask<BridgeReply> bridge_get(RpcPeer& peer, const BridgeReference& target, std::string_view property) {
  return peer.request("bridge/get", {{"target", encode_bridge_reference(target)}, {"property", property}});
}

RpcTask<BridgeReply> bridge_own_properties(RpcPeer& peer, const BridgeReference& target) {
  return peer.request("bridge/ownProperties", {{"target", encode_bridge_reference(target)}});
}

RpcTask<BridgeReply> bridge_call(RpcPeer& peer, const BridgeReference& target, std::string_view method, BridgeArgs args,
                                 std::string attachment, ExpectedAnswer expected) {
  return peer.request("bridge/call", call_params(target, method, std::move(args)), std::move(attachment),
                      LateAnswer::Drop, std::move(expected));
}

RpcTask<BridgeReply> bridge_call_lifecycle_aware(RpcPeer& peer, const BridgeReference& page,
                                                 const BridgeReference& target, std::string_view method,
                                                 BridgeArgs args, std::string attachment, ExpectedAnswer expected) {
  json::Object params = call_params(target, method, std::move(args));
  params["page"] = encode_bridge_reference(page);
  return peer.request("bridge/callLifecycleAware", std::move(params), std::move(attachment), LateAnswer::Drop,
                      std::move(expected));
}

RpcTask<BridgeReply> bridge_call_in_generations(RpcPeer& peer, const BridgeReference& page, Generations generations,
                                                const BridgeReference& frame, std::string_view method,
                                                BridgeArgs args) {
  json::Object params = call_params(frame, method, std::move(args));
  params["page"] = encode_bridge_reference(page);
  params["pageGeneration"] = generations.page;
  params["frameGeneration"] = generations.frame;
  return peer.request("bridge/callLifecycleAware", std::move(params));
}

RpcTask<BridgeReply> bridge_invoke(RpcPeer& peer, std::string_view source, BridgeArgs args, std::string attachment) {
  json::Object params{{"function", bridge_function(source).json()},
                      {"args", encode_bridge_value_list(std::move(args))}};
  return peer.request("bridge/invoke", std::move(params), std::move(attachment));
}

RpcTask<BridgeReference> bridge_create_flat_cdp_session(RpcPeer& peer, const BridgeReference& parent,
                                                        std::string_view session_id) {
  return request_reference(peer, "bridge/createFlatCdpSession",
                           {{"parent", encode_bridge_reference(parent)}, {"sessionId", session_id}},
                           LateAnswer::ReleaseReference);
}

RpcTask<std::string> bridge_subscribe(RpcPeer& peer, const BridgeReference& target, std::string_view event,
                                      std::string_view subscription_id) {
  return request_member<std::string>(
      peer.shared_from_this(), {"bridge/subscribe", "subscriptionId", "a subscription ID", &json::View::owned_string},
      {{"target", encode_bridge_reference(target)}, {"event", event}, {"subscriptionId", subscription_id}});
}

RpcTask<bool> bridge_unsubscribe(RpcPeer& peer, std::string_view subscription_id) {
  return request_member<bool>(peer.shared_from_this(),
                              {"bridge/unsubscribe", "removed", "a removed flag", &json::View::boolean},
                              {{"subscriptionId", subscription_id}});
}

RpcTask<std::uint64_t> bridge_release(RpcPeer& peer, std::span<const BridgeReference> targets) {
  return request_member<std::uint64_t>(peer.shared_from_this(),
                                       {"bridge/release", "released", "a released count", &json::View::uint64},
                                       {{"targets", json::array_of(targets, encode_bridge_reference)}});
}

RpcTask<std::uint64_t> bridge_release(RpcPeer& peer, const BridgeReference& target) {
  return bridge_release(peer, std::span(&target, 1));
}

RpcTask<OwnedReference> bridge_call_for_reference(RpcPeer& peer, const BridgeReference& target, std::string_view method,
                                                  BridgeArgs args, std::string_view complaint) {
  auto request =
      peer.request("bridge/call", call_params(target, method, std::move(args)), {}, LateAnswer::ReleaseReference);
  return take_ownership(peer.shared_from_this(), expect_reference(std::move(request), std::string(complaint)));
}

RpcTask<OwnedAnswer> bridge_call_owning(RpcPeer& peer, const BridgeReference& target, std::string_view method,
                                        BridgeArgs args) {
  return request_owning(peer.shared_from_this(), "bridge/call", call_params(target, method, std::move(args)));
}

RpcTask<OwnedAnswer> bridge_get_owning(RpcPeer& peer, const BridgeReference& target, std::string_view property) {
  return request_owning(peer.shared_from_this(), "bridge/get",
                        {{"target", encode_bridge_reference(target)}, {"property", property}});
}

RpcTask<BridgeReply> bridge_call_for_objects(RpcPeer& peer, const BridgeReference& target, std::string_view method,
                                             BridgeArgs args) {
  return peer.request("bridge/call", call_params(target, method, std::move(args)), {}, LateAnswer::ReleaseReference);
}

RpcTask<json::Value> bridge_evaluate(RpcPeer& peer, const BridgeReference& target, std::string_view source,
                                     BridgeArgs args) {
  args.insert(args.begin(), bridge_function(source));
  return script_answer(bridge_call(peer, target, "evaluate", std::move(args)));
}

RpcTask<json::Value> cdp_send(RpcPeer& peer, const BridgeReference& session, std::string_view method,
                              json::Object params, ExpectedAnswer expected) {
  auto args = cdp_args(method, std::move(params));
  if (!args) return refuse(args.error());
  return wire_value(bridge_call(peer, session, "send", *std::move(args), {}, std::move(expected)));
}

RpcTask<json::Value> cdp_send_lifecycle_aware(RpcPeer& peer, const BridgeReference& page,
                                              const BridgeReference& session, std::string_view method,
                                              json::Object params, ExpectedAnswer expected) {
  auto args = cdp_args(method, std::move(params));
  if (!args) return refuse(args.error());
  return wire_value(
      bridge_call_lifecycle_aware(peer, page, session, "send", *std::move(args), {}, std::move(expected)));
}

Task<> cdp_detach(std::shared_ptr<RpcPeer> peer, OwnedReference session) {
  co_await async::ignore_result(async::with_timeout(std::chrono::seconds(1), bridge_call(*peer, session, "detach")));
  co_await async::ignore_result(session.release());
}

}  // namespace galvertine::protocol
