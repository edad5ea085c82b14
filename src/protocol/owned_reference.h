// Guards that release SDK objects however their owner ends. Await release() where the order or the outcome matters;
// otherwise the destructor sends the "bridge/release" in the background.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::protocol {

// Any number of objects, released by one request in the order they were added.
class ReleaseList {
 public:
  explicit ReleaseList(RpcPeer& peer) : peer_(peer.shared_from_this()) {}
  ReleaseList(ReleaseList&&) noexcept = default;
  ReleaseList& operator=(ReleaseList other) noexcept;
  ~ReleaseList();

  // Both hand the reference back, for use until the list is released.
  BridgeReference add(BridgeReference reference);
  std::optional<BridgeReference> add_if_reference(const BridgeValue& value);

  // Sends nothing for an empty list. The list is empty afterwards, and the objects are released even if the task is
  // abandoned.
  RpcTask<void> release();
  // Gives the objects up without releasing them.
  std::vector<BridgeReference> detach();

 private:
  std::shared_ptr<RpcPeer> peer_;
  std::vector<BridgeReference> references_;
};

// One object. It passes wherever a BridgeReference is wanted.
class OwnedReference {
 public:
  OwnedReference(RpcPeer& peer, BridgeReference reference) : list_(peer), reference_(list_.add(std::move(reference))) {}

  const BridgeReference& get() const { return reference_; }
  operator const BridgeReference&() const { return reference_; }

  RpcTask<void> release() { return list_.release(); }
  BridgeReference detach() {
    list_.detach();
    return reference_;
  }

 private:
  ReleaseList list_;
  BridgeReference reference_;
};

}  // namespace galvertine::protocol
