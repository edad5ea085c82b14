// The runtime's copy of a page's DOM tree, kept current by CDP's DOM events.
//
// A shadow root or a frame's document is a child of its element here. Secrets never get in: the browser's own shadow
// trees, which spell out what was typed into a field, are left out, and so is the "value" of a sensitive input.
//
// A change to the mirror ends the life of every pointer into it. Reading fills a cache, so one thread reads at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "action_observation/dom/attributes.h"
#include "action_observation/dom/document_reading.h"
#include "action_observation/dom/node_key.h"
#include "event_router/change_log.h"
#include "json/view.h"

namespace galvertine::action_observation {

using event_router::ChangeLogEvent;

enum class DomEventKind { NodeInserted, NodeRemoved, AttributeSet, AttributeRemoved, TextSet, Other };

DomEventKind kind_of(const ChangeLogEvent& event);

class MirrorNode {
 public:
  BackendNodeId id = 0;
  NodeType type = NodeType::Other;
  std::string tag;  // in lower case
  std::string text;
  AttributeMap attrs;
  // Once a sensitive input, always one: "show password" changes the type.
  bool is_sensitive = false;

  bool is_element() const { return type == NodeType::Element; }

 private:
  friend class DomMirror;
  using Slot = std::uint32_t;
  static constexpr Slot kNone = std::numeric_limits<Slot>::max();

  std::int64_t session_id_ = 0;  // the "nodeId" by which events name it
  Slot parent_ = kNone;
  Slot first_child_ = kNone;
  Slot previous_ = kNone;
  Slot next_ = kNone;
  // Rises from the first sibling to the last, with gaps for those that come in between.
  std::uint64_t order_ = 0;
  // Counts the changes among the children.
  std::uint32_t children_version_ = 1;
  mutable std::uint32_t indexed_at_version_ = 0;
  mutable std::uint32_t sibling_index_ = 0;
};

enum class Walk { Descend, SkipChildren, Stop };

class DomMirror {
 public:
  DomMirror() = default;
  // From the "root" of a "DOM.getDocument" answer.
  explicit DomMirror(json::View root);
  // The same from the answer read event by event, whose nodes are moved in.
  explicit DomMirror(DocumentReading& reading);

  // All of these are null when there is no such node.
  const MirrorNode* document() const { return nodes_.empty() ? nullptr : &nodes_.front(); }
  const MirrorNode* find(BackendNodeId id) const;
  // The node that the event is about. An inserted one is found only after the event is applied, a removed one before.
  const MirrorNode* find(const ChangeLogEvent& event) const;
  const MirrorNode* parent(const MirrorNode& node) const { return at(node.parent_); }
  const MirrorNode* parent_element(const MirrorNode& node) const;
  const MirrorNode* first_child(const MirrorNode& node) const { return at(node.first_child_); }
  const MirrorNode* next_sibling(const MirrorNode& node) const { return at(node.next_); }

  // Calls `visit`, which answers a Walk, for `root` and its descendants in document order.
  template <class Visit>
  void walk(const MirrorNode& root, Visit visit) const;

  // Nothing for anything but an element. Sibling indices are remembered, so keying a whole list takes linear time, and
  // a change among siblings makes only the indices after it stale.
  std::optional<std::string> node_key(const MirrorNode& node) const;

  // An event about an unknown node changes nothing.
  void apply(const ChangeLogEvent& event);
  // No value removes the attribute.
  void set_attribute(BackendNodeId id, std::string_view name, std::optional<std::string_view> value);

  // From here on, every change notes how to undo it, so that a batch's events can be replayed on the mirror of its
  // start, which is then brought back, rather than on a copy of some 20 MB.
  void keep_journal();
  // Undoes every change since `keep_journal`, and keeps no journal after that.
  void rewind();

 private:
  using Slot = MirrorNode::Slot;
  static constexpr Slot kNone = MirrorNode::kNone;

  // A change among the children of a node: the siblings after the one of this order may have moved.
  struct SiblingShift {
    std::uint32_t version;
    std::uint64_t order;
  };

  // How to undo one change. An index entry of kNone was absent.
  struct RestoreAttributes {
    Slot slot;
    AttributeMap attrs;
    bool is_sensitive;
  };
  struct RestoreText {
    Slot slot;
    std::string text;
  };
  struct RestoreOrders {
    Slot parent;
    std::vector<std::uint64_t> orders;
  };
  enum class Ids { Backend, Session };
  struct RestoreIndex {
    Ids ids;
    std::int64_t id;
    Slot slot;
  };
  struct Relink {
    Slot slot;
  };
  struct Unlink {
    Slot slot;
  };
  struct DropLast {};
  using Undo = std::variant<RestoreAttributes, RestoreText, RestoreOrders, RestoreIndex, Relink, Unlink, DropLast>;

  const MirrorNode* at(Slot slot) const { return slot == kNone ? nullptr : &nodes_[slot]; }
  Slot slot_named(json::View session_id) const;
  std::uint32_t sibling_index(const MirrorNode& node) const;
  bool has_current_index(const MirrorNode& node) const;
  void note_shift(Slot parent, std::uint64_t order);
  void renumber_children(Slot parent);
  template <class Source>
  Slot add_tree(Source source, Slot parent, Slot previous);
  void link(Slot slot, Slot parent, Slot previous);
  void unlink(Slot slot);
  void change_attribute(Slot slot, std::string_view name, std::optional<std::string_view> value);
  // Slot kNone removes the id.
  void index(Ids ids, std::int64_t id, Slot slot);
  void note(Undo undo);
  void undo(Undo& undo);
  void remove_earlier_copies(json::View source);
  void insert(json::View params);
  void remove(Slot slot);

  // A removed node keeps its slot, and is only forgotten by the two indexes.
  std::vector<MirrorNode> nodes_;
  std::unordered_map<BackendNodeId, Slot> by_backend_id_;
  std::unordered_map<std::int64_t, Slot> by_session_id_;
  // For each node whose children have changed, the shifts that no later one reaches back beyond: their versions and
  // orders both rise. A sibling's index is current when no shift since it was taken lies before the sibling.
  std::unordered_map<Slot, std::vector<SiblingShift>> sibling_shifts_;
  // In the order of the changes, while one is kept.
  std::optional<std::vector<Undo>> journal_;
};

template <class Visit>
void DomMirror::walk(const MirrorNode& root, Visit visit) const {
  for (const MirrorNode* node = &root;;) {
    const Walk verdict = visit(*node);
    if (verdict == Walk::Stop) return;
    if (verdict == Walk::Descend && first_child(*node)) {
      node = first_child(*node);
      continue;
    }
    while (node != &root && !next_sibling(*node)) node = parent(*node);
    if (node == &root) return;
    node = next_sibling(*node);
  }
}

}  // namespace galvertine::action_observation
