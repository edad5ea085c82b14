// Tells the DOM mutations that never stop (a ticking clock, a style driven by a script) from real activity.
//
// A node is noisy from its fourth change in a row, each within half a second of the last, until the next longer pause.
// Every function that takes a mutation answers whether it is noise.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "base/time.h"
#include "page_settle/activity/session_scope.h"

namespace galvertine::page_settle {

// A DOM node id means something only within its CDP session.
struct NodeKey {
  std::string session;
  std::uint64_t node_id = 0;

  auto operator<=>(const NodeKey&) const = default;
};

enum class ChurnKind : std::uint8_t {
  CharacterData,    // the node's text changed
  Motion,           // its style or class changed
  TextReplacement,  // a text child was swapped for a new one
};

class DomNoise {
 public:
  bool record_node_churn(const NodeKey& node, ChurnKind kind, base::Instant now);
  bool record_child_removed(const NodeKey& parent, std::uint64_t child_id, base::Instant now);
  bool record_child_inserted(const NodeKey& parent, std::uint64_t child_id, std::optional<std::uint64_t> node_type,
                             base::Instant now);

  void forget(const SessionScope& sessions);
  void forget_all_churn();

  std::size_t largest_table_size() const;

 private:
  struct ChurnKey : NodeKey {
    ChurnKind kind;

    auto operator<=>(const ChurnKey&) const = default;
  };

  struct ChurnRecord {
    base::Instant last;
    std::uint32_t count = 0;
  };

  std::map<ChurnKey, ChurnRecord> node_churn_;
  // The same records, oldest first, so that a page which touches ever new nodes costs no search for one to evict.
  std::set<std::pair<base::Instant, ChurnKey>> churn_by_age_;
  std::map<NodeKey, std::uint64_t> node_types_;
  // When each parent last lost a text child.
  std::map<NodeKey, base::Instant> text_removals_;
};

}  // namespace galvertine::page_settle
