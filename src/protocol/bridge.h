// The requests by which the runtime acts on objects in the SDK process.
//
//   CO_TRY(co_await bridge_call(peer, locator, "click", {json::Object{{"timeout", 2000}}}));
//   const json::Value tree = CO_TRY(co_await cdp_send(peer, session, "DOM.getDocument", {{"depth", -1}}));
//
// Each function copies what it needs, a share of the peer included, so the task that it returns may be stored, raced or
// spawned. None retries or has a time limit. Destroying the task abandons the request, and its late answer is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "async/task.h"
#include "protocol/bridge_value.h"
#include "protocol/owned_reference.h"
#include "protocol/rpc_peer.h"

namespace galvertine::protocol {

// A root object of the SDK, such as "playwright".
RpcTask<BridgeReference> bridge_root(RpcPeer& peer, std::string_view name);

RpcTask<BridgeReply> bridge_get(RpcPeer& peer, const BridgeReference& target, std::string_view property);
RpcTask<BridgeReply> bridge_own_properties(RpcPeer& peer, const BridgeReference& target);

RpcTask<BridgeReply> bridge_call(RpcPeer& peer, const BridgeReference& target, std::string_view method,
                                 BridgeArgs args = {}, std::string attachment = {}, ExpectedAnswer expected = {});

// Fails with a BridgeErrorCode when `page`, or the document, frame or CDP session that `target` belongs to, is lost.
RpcTask<BridgeReply> bridge_call_lifecycle_aware(RpcPeer& peer, const BridgeReference& page,
                                                 const BridgeReference& target, std::string_view method,
                                                 BridgeArgs args = {}, std::string attachment = {},
                                                 ExpectedAnswer expected = {});

// The generations that a PageCaptureState gave for a page and one of its frames.
struct Generations {
  std::uint64_t page;
  std::uint64_t frame;
};

// A lifecycle-aware call that the SDK also refuses once either generation has passed.
RpcTask<BridgeReply> bridge_call_in_generations(RpcPeer& peer, const BridgeReference& page, Generations generations,
                                                const BridgeReference& frame, std::string_view method, BridgeArgs args);

// Runs a function in the SDK process.
RpcTask<BridgeReply> bridge_invoke(RpcPeer& peer, std::string_view source, BridgeArgs args = {},
                                   std::string attachment = {});

RpcTask<BridgeReference> bridge_create_flat_cdp_session(RpcPeer& peer, const BridgeReference& parent,
                                                        std::string_view session_id);

// Answers the id that the SDK reports, which need not be the one sent.
RpcTask<std::string> bridge_subscribe(RpcPeer& peer, const BridgeReference& target, std::string_view event,
                                      std::string_view subscription_id);
// Answers whether the SDK had the subscription.
RpcTask<bool> bridge_unsubscribe(RpcPeer& peer, std::string_view subscription_id);

// Answers how many objects the SDK released. An empty list is sent too.
RpcTask<std::uint64_t> bridge_release(RpcPeer& peer, std::span<const BridgeReference> targets);
RpcTask<std::uint64_t> bridge_release(RpcPeer& peer, const BridgeReference& target);

// Shorthands for the commonest calls.

// Calls a method that answers an object for the caller to own. Any other answer fails as an unexpected value with the
// text `complaint`. The object is released even if the request is abandoned.
RpcTask<OwnedReference> bridge_call_for_reference(RpcPeer& peer, const BridgeReference& target, std::string_view method,
                                                  BridgeArgs args, std::string_view complaint);

// An answer that may or may not be an object. One that is belongs to the caller, and is released even if the request is
// abandoned.
struct OwnedAnswer {
  BridgeValue value;
  std::optional<OwnedReference> object;
};
RpcTask<OwnedAnswer> bridge_call_owning(RpcPeer& peer, const BridgeReference& target, std::string_view method,
                                        BridgeArgs args);
RpcTask<OwnedAnswer> bridge_get_owning(RpcPeer& peer, const BridgeReference& target, std::string_view property);

// Calls a method that answers objects for the caller to own: one, such as Page.mainFrame(), or an array of them, such
// as Page.frames(). The caller takes them from the reply; they are released even if the request is abandoned.
RpcTask<BridgeReply> bridge_call_for_objects(RpcPeer& peer, const BridgeReference& target, std::string_view method,
                                             BridgeArgs args = {});

// Calls "evaluate" with the function `source` and the arguments after it. Answers the result in wire form, as
// page_script_answer() reads it.
RpcTask<json::Value> bridge_evaluate(RpcPeer& peer, const BridgeReference& target, std::string_view source,
                                     BridgeArgs args = {});

// Calls "send" on a CDP session. Params that decode_bridge_response() refuses fail as BridgeWire, and nothing is sent.
// The answer is read as `expected` says: see AnswerForm.
RpcTask<json::Value> cdp_send(RpcPeer& peer, const BridgeReference& session, std::string_view method,
                              json::Object params = {}, ExpectedAnswer expected = {});
RpcTask<json::Value> cdp_send_lifecycle_aware(RpcPeer& peer, const BridgeReference& page,
                                              const BridgeReference& session, std::string_view method,
                                              json::Object params = {}, ExpectedAnswer expected = {});

// Lets a CDP session go, and then its reference. The SDK's detach waits for the page, and one that has crashed or is
// stuck in a script never answers: it is given a second, and its outcome is ignored.
Task<> cdp_detach(std::shared_ptr<RpcPeer> peer, OwnedReference session);

}  // namespace galvertine::protocol
