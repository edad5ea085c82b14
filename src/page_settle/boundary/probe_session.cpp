/*
 * Opens a CDP session over the bridge, sends commands on it and gives back the references it
 * acquired. send() needs a successful open() and no release() since, because it addresses the
 * front of references_: the context after the first acquire(), the CDP session after the second.
 * What the deadline cuts off, a late reference or a failed release, is left to detached tasks.
 */
#include "page_settle/boundary/probe_session.h"

#include "async/oneshot.h"
#include "async/spawn.h"
#include "base/scope_exit.h"
#include "logging/log.h"
#include "protocol/bridge.h"

namespace galvertine::page_settle {
namespace {

using protocol::BridgeReference;
using protocol::OwnedReference;
using protocol::RpcPeer;

constexpr std::string_view kLogTarget = "galvertine_runtime::settlement_probe";
constexpr base::Duration kTeardownTimeout = 1s;

// Takes its arguments by value because it may run detached, after the session is gone; the shared
// pointer keeps the peer alive. It has a timeout of its own, since the session's deadline may
// already have passed.
Task<> release_probe_references(std::shared_ptr<RpcPeer> peer, std::vector<BridgeReference> references) {
  const auto released = co_await async::with_timeout(kTeardownTimeout, protocol::bridge_release(*peer, references));
  if (released && *released) co_return;
  logging::warn(kLogTarget,
                released ? "settlement probe reference cleanup failed"
                         : "settlement probe reference cleanup exceeded its teardown timeout",
                {{"reference_count", references.size()}});
}

// A call that answers a reference. It runs as a task of its own, so that it can outlive whoever waits for it.
struct ReferenceCall {
  async::TaskHandle task;
  async::OneshotReceiver<OwnedReference> answer;
};

// A failed request sends nothing: the sender ends with the coroutine, and the receiver gets an
// empty answer.
Task<> run_reference_call(protocol::RpcTask<OwnedReference> request, async::OneshotSender<OwnedReference> answer) {
  if (auto reference = co_await std::move(request)) answer.send(*std::move(reference));
}

ReferenceCall start_reference_call(protocol::RpcTask<OwnedReference> request) {
  auto [sender, receiver] = async::make_oneshot<OwnedReference>();
  return {async::spawn(run_reference_call(std::move(request), std::move(sender))), std::move(receiver)};
}

Task<> cleanup_timed_out_call(std::shared_ptr<RpcPeer> peer, ReferenceCall call) {
  auto answer = co_await async::with_timeout(kTeardownTimeout, call.answer.receive());
  if (!answer) {
    logging::warn(kLogTarget, "timed-out settlement probe reference call was aborted during cleanup");
  } else if (*answer) {
    co_await release_probe_references(peer, {(*answer)->detach()});
  }
}

}  // namespace

ProbeSession::~ProbeSession() {
  if (!references_.empty()) async::spawn_detached(release_probe_references(peer_, std::move(references_)));
}

Task<bool> ProbeSession::open(const BridgeReference& page) {
  if (!co_await acquire(page, "context", {})) co_return false;
  if (!co_await acquire(references_.front(), "newCDPSession", {page})) co_return false;
  for (const std::string_view command : {"DOM.enable", "Accessibility.enable", "Performance.enable"}) {
    if (co_await send(command)) continue;
    co_await release();
    co_return false;
  }
  co_return true;
}

Task<std::optional<json::Value>> ProbeSession::send(std::string_view method, json::Object params,
                                                    protocol::ExpectedAnswer expected) {
  if (!has_time_left()) co_return std::nullopt;
  auto answer = co_await async::with_deadline(
      deadline_, protocol::cdp_send(*peer_, references_.front(), method, std::move(params), std::move(expected)));
  // The outer optional is empty when the deadline passed, the inner one when the command failed;
  // callers see no difference.
  if (!answer || !*answer) co_return std::nullopt;
  co_return std::optional<json::Value>(std::in_place, **std::move(answer));
}

Task<bool> ProbeSession::release() {
  if (!has_time_left()) co_return false;
  const auto released = co_await async::with_deadline(deadline_, protocol::bridge_release(*peer_, references_));
  if (!released || !*released) co_return false;
  // Cleared only on success, so that after a failure or timeout the destructor still has the
  // references to release.
  references_.clear();
  co_return true;
}

Task<bool> ProbeSession::acquire(BridgeReference target, std::string_view method, protocol::BridgeArgs args) {
  if (!has_time_left()) co_return false;
  ReferenceCall call = start_reference_call(protocol::bridge_call_for_reference(
      *peer_, target, method, std::move(args), "settlement probe call did not return a reference"));
  // If the wait below ends without an answer, the call moves to the background with its receiver,
  // where a reference that arrives late is still released.
  base::ScopeExit abandoned([&] { async::spawn_detached(cleanup_timed_out_call(peer_, std::move(call))); });
  auto answer = co_await async::with_deadline(deadline_, call.answer.receive());
  if (!answer) co_return false;
  // Any answer, even an empty one, means the call is over, so this comes before the check for
  // failure.
  abandoned.dismiss();
  if (!*answer) co_return false;
  references_.insert(references_.begin(), (*answer)->detach());
  co_return true;
}

}  // namespace galvertine::page_settle
