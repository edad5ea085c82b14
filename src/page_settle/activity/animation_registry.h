// The endless animations of one browser context, and the nodes they move.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "page_settle/activity/session_scope.h"
#include "page_settle/node_set.h"

namespace galvertine::page_settle {

struct AnimationKey {
  std::string session;
  std::string id;

  auto operator<=>(const AnimationKey&) const = default;
};

class AnimationRegistry {
 public:
  // False when the registry is full and does not hold the animation already.
  [[nodiscard]] bool put(AnimationKey key, BackendNodeId node) {
    if (nodes_.size() >= kMaxTableEntries && !nodes_.contains(key)) return false;
    nodes_.insert_or_assign(std::move(key), node);
    return true;
  }

  void remove(const AnimationKey& key) { nodes_.erase(key); }
  void forget(const SessionScope& sessions) { sessions.erase_from(nodes_); }

  NodeSet nodes_of(std::string_view session) const {
    NodeSet nodes;
    for (const auto& [key, node] : nodes_) {
      if (key.session == session) nodes.insert(node);
    }
    return nodes;
  }

  std::size_t size() const { return nodes_.size(); }

 private:
  std::map<AnimationKey, BackendNodeId> nodes_;
};

}  // namespace galvertine::page_settle
