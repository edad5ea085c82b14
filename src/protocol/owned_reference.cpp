#include "protocol/owned_reference.h"

#include <utility>

#include "async/oneshot.h"
#include "async/spawn.h"
#include "protocol/bridge.h"

namespace galvertine::protocol {
namespace {

Task<> report_failure(RpcTask<std::uint64_t> request, async::OneshotSender<RpcError> failure) {
  auto released = co_await std::move(request);
  if (!released) failure.send(std::move(released).error());
}

RpcTask<void> await_outcome(async::OneshotReceiver<RpcError> failure) {
  if (auto error = co_await failure.receive()) co_return fail(*std::move(error));
  co_return {};
}

}  // namespace

ReleaseList& ReleaseList::operator=(ReleaseList other) noexcept {
  std::swap(peer_, other.peer_);
  std::swap(references_, other.references_);
  return *this;
}

ReleaseList::~ReleaseList() {
  if (!references_.empty()) async::spawn_detached(async::ignore_result(bridge_release(*peer_, references_)));
}

BridgeReference ReleaseList::add(BridgeReference reference) {
  return references_.emplace_back(std::move(reference));
}

std::optional<BridgeReference> ReleaseList::add_if_reference(const BridgeValue& value) {
  auto reference = value.reference();
  if (reference) references_.push_back(*reference);
  return reference;
}

RpcTask<void> ReleaseList::release() {
  auto [sender, failure] = async::make_oneshot<RpcError>();
  if (!references_.empty()) async::spawn_detached(report_failure(bridge_release(*peer_, detach()), std::move(sender)));
  return await_outcome(std::move(failure));
}

std::vector<BridgeReference> ReleaseList::detach() {
  return std::exchange(references_, {});
}

}  // namespace galvertine::protocol
