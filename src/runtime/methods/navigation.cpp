/*
 * Sends a session's page to a URL and answers the URL and title it has afterwards. browser_go
 * checks the arguments first, so a bad request fails without waiting for the session's lock. It
 * then makes its bridge calls one after the other while holding the turn, and looks for
 * cancellation after each.
 */
#include "runtime/methods/navigation.h"

#include <algorithm>
#include <array>
#include <string>

#include "protocol/bridge.h"
#include "protocol/sdk/session_params.h"

namespace galvertine::runtime {
namespace {

using protocol::BridgeReference;
using protocol::BridgeReply;
using protocol::BrowserGoParams;
using protocol::RpcPeer;

constexpr auto kLoadStates = std::to_array<std::string_view>({"load", "domcontentloaded", "networkidle", "commit"});
constexpr const char* kDefaultLoadState = "domcontentloaded";

RuntimeResult<protocol::BridgeArgs> goto_args(const BrowserGoParams& params) {
  if (params.url.empty()) return fail(RuntimeError::invalid_params("url must not be empty"));
  // Without a waitUntil the options carry "domcontentloaded". Any value must match one of the four
  // words exactly, so "Load" is refused.
  const std::string load_state = params.wait_until.value_or(kDefaultLoadState);
  if (std::ranges::find(kLoadStates, load_state) == kLoadStates.end()) {
    return fail(RuntimeError::invalid_params("invalid waitUntil value: " + load_state));
  }
  json::Object options{{"waitUntil", load_state}};
  // Without a timeout the key is left out, and the choice falls to the receiver of the call.
  json::set_if_present(options, "timeout", params.timeout_ms);
  return protocol::BridgeArgs{params.url, std::move(options)};
}

protocol::RpcTask<void> navigate(RpcPeer& peer, const BridgeReference& page, protocol::BridgeArgs args) {
  const BridgeReply response = CO_TRY(co_await bridge_call(peer, page, "goto", std::move(args)));
  // The reply to "goto" can be a reference to an object on the other side. Nothing here uses that
  // object, so it is released at once; a failed release fails the navigation.
  if (const auto reference = response.value.reference()) CO_TRY(co_await bridge_release(peer, *reference));
  co_return {};
}

Task<std::string> title_or_empty(RpcPeer& peer, const BridgeReference& page) {
  const auto title = co_await bridge_call(peer, page, "title");
  // A failed call and a title that is not a string both end as the empty string.
  co_return std::string(title ? title->value.view().string_or("") : "");
}

}  // namespace

MethodTask browser_go(const MethodCall& call) {
  const BrowserGoParams params = CO_TRY(call.read_params(protocol::parse_browser_go_params));
  protocol::BridgeArgs args = CO_TRY(goto_args(params));
  const SessionTurn turn = CO_TRY(co_await take_session_turn(call, params.session_id));
  // Refers into the session that the turn keeps alive, so it must not outlive the turn.
  const BridgeReference& page = turn.session->page;

  CO_TRY(co_await navigate(call.peer(), page, std::move(args)));
  CO_TRY(call.checkpoint());
  const BridgeReply url = CO_TRY(co_await bridge_call(call.peer(), page, "url"));
  CO_TRY(call.checkpoint());
  const std::string title = co_await title_or_empty(call.peer(), page);
  CO_TRY(call.checkpoint());

  // Tested after the last checkpoint, so a cancelled request is reported as cancelled even when
  // the URL is unusable.
  if (!url.value.string()) co_return fail(RuntimeError::invalid_params("Page.url() did not return a string"));
  co_return json::Object{{"ok", true}, {"url", *url.value.string()}, {"title", title}};
}

}  // namespace galvertine::runtime
