/*
 * Keeps a copy of the page's node tree up to date from CDP events and derives node keys from it.
 * Nodes live in one list and refer to each other by slot, with indexes from backend and session
 * ids to slots. A removed node loses its links from the tree and its index entries but keeps its
 * slot, so slots stay valid. While a journal is kept, each change records how to undo it, and
 * rewind() plays these records backwards. Sibling indices are worked out on demand and cached
 * until an earlier sibling comes or goes.
 */
#include "action_observation/dom/dom_mirror.h"

#include <algorithm>

#include "base/overloaded.h"
#include "base/text.h"

namespace galvertine::action_observation {
namespace {

// The orders of the siblings are spread this far apart, from the middle of the range, so that many may come in between
// or at either end before they are numbered again.
constexpr std::uint64_t kOrderGap = std::uint64_t{1} << 32;
constexpr std::uint64_t kFirstOrder = std::uint64_t{1} << 62;
// Below every sibling's order: a shift of this order makes every earlier index stale.
constexpr std::uint64_t kBeforeAll = 0;

void assign_attribute(MirrorNode& node, std::string_view name, std::optional<std::string_view> value) {
  if (value) {
    node.attrs.insert_or_assign(std::string(name), std::string(*value));
  } else {
    node.attrs.erase(std::string(name));
  }
  // Sensitivity sticks: an input whose type changes to a plain one may still hold what was typed
  // before, so its value stays out of the mirror.
  node.is_sensitive = node.is_sensitive || is_sensitive_input(node.attrs);
  if (node.is_sensitive) node.attrs.erase("value");
}

// A node of a tree built whole, as the mirror takes it in.
class TreeSource {
 public:
  explicit TreeSource(json::View node) : node_(node) {}

  std::optional<std::int64_t> backend_id() const { return node_["backendNodeId"].int64(); }
  bool is_user_agent_root() const { return node_["shadowRootType"].string() == "user-agent"; }
  void fill(MirrorNode& node) const {
    node.type = static_cast<NodeType>(node_["nodeType"].int64().value_or(0));
    node.tag = base::to_ascii_lower(node_["nodeName"].string_or(""));
    node.text = node_["nodeValue"].string_or("");
    node.attrs = attribute_map_from_list(node_["attributes"]);
  }
  std::int64_t session_id() const { return node_["nodeId"].int64().value_or(0); }
  // A frame's document, then the shadow roots, then the children.
  template <class Take>
  void for_each_part(Take take) const {
    // A missing member gives a source without a backend id, which add_tree() passes over.
    take(TreeSource(node_["contentDocument"]));
    for (const json::Value& root : node_["shadowRoots"].elements()) take(TreeSource(root));
    for (const json::Value& child : node_["children"].elements()) take(TreeSource(child));
  }

 private:
  json::View node_;
};

// A node of a reading, whose texts are moved into the mirror.
class ReadSource {
 public:
  using Index = DocumentReading::Index;

  ReadSource(DocumentReading& reading, Index index) : reading_(reading), index_(index) {}

  // A missing part has no id, as a missing member has none.
  std::optional<std::int64_t> backend_id() const {
    // add_tree() asks for the id first and stops when there is none, so the other methods are not
    // reached with kNone.
    return index_ == DocumentReading::kNone ? std::nullopt : read().backend_id;
  }
  bool is_user_agent_root() const { return read().is_user_agent_root; }
  void fill(MirrorNode& node) const {
    DocumentReading::Node& source = read();
    node.type = static_cast<NodeType>(source.node_type.value_or(0));
    node.tag = base::to_ascii_lower(source.name);
    // Moving the texts out empties the reading, so one reading can fill one mirror.
    node.text = std::move(source.value);
    node.attrs = attribute_map_from_items(source.attributes);
  }
  std::int64_t session_id() const { return read().session_id.value_or(0); }
  // In the same order.
  template <class Take>
  void for_each_part(Take take) const {
    const DocumentReading::Node& source = read();
    take(ReadSource(reading_, source.content_document));
    for (Index root = source.first_shadow_root; root != DocumentReading::kNone; root = reading_.node(root).next) {
      take(ReadSource(reading_, root));
    }
    for (Index child = source.first_child; child != DocumentReading::kNone; child = reading_.node(child).next) {
      take(ReadSource(reading_, child));
    }
  }

 private:
  DocumentReading::Node& read() const { return reading_.node(index_); }

  DocumentReading& reading_;
  Index index_;
};

}  // namespace

DomEventKind kind_of(const ChangeLogEvent& event) {
  if (event.method == "DOM.childNodeInserted") return DomEventKind::NodeInserted;
  if (event.method == "DOM.childNodeRemoved") return DomEventKind::NodeRemoved;
  if (event.method == "DOM.attributeModified") return DomEventKind::AttributeSet;
  if (event.method == "DOM.attributeRemoved") return DomEventKind::AttributeRemoved;
  if (event.method == "DOM.characterDataModified") return DomEventKind::TextSet;
  return DomEventKind::Other;
}

DomMirror::DomMirror(json::View root) {
  add_tree(TreeSource(root), kNone, kNone);
}

DomMirror::DomMirror(DocumentReading& reading) {
  // Some nodes may be left out, so this is an upper bound, and the list does not have to grow
  // while the tree is added.
  nodes_.reserve(reading.size());
  add_tree(ReadSource(reading, reading.root()), kNone, kNone);
}

const MirrorNode* DomMirror::find(BackendNodeId id) const {
  const auto found = by_backend_id_.find(id);
  return found == by_backend_id_.end() ? nullptr : at(found->second);
}

const MirrorNode* DomMirror::find(const ChangeLogEvent& event) const {
  const DomEventKind kind = kind_of(event);
  if (kind == DomEventKind::Other) return nullptr;
  const json::View params = event.params;
  // apply() enters an inserted node's id in the index and takes a removed node's id out. An
  // insertion is therefore looked up after it is applied, a removal before.
  return at(slot_named((kind == DomEventKind::NodeInserted ? params["node"] : params)["nodeId"]));
}

const MirrorNode* DomMirror::parent_element(const MirrorNode& node) const {
  const MirrorNode* above = parent(node);
  while (above && !above->is_element()) above = parent(*above);
  return above;
}

std::optional<std::string> DomMirror::node_key(const MirrorNode& node) const {
  if (!node.is_element()) return std::nullopt;
  std::vector<KeySegment> segments;
  // The walk stops at an element with no element above it, which adds no segment. For the second
  // div in a body, the segments are div with index 1 and then body with index 0, and html adds
  // none.
  for (const MirrorNode* step = &node; const MirrorNode* above = parent_element(*step); step = above) {
    segments.push_back({parent(*step)->type, step->tag, sibling_index(*step)});
  }
  return join_node_key(segments);
}

void DomMirror::apply(const ChangeLogEvent& event) {
  const DomEventKind kind = kind_of(event);
  const json::View params = event.params;
  if (kind == DomEventKind::NodeInserted) return insert(params);

  const Slot slot = slot_named(params["nodeId"]);
  // Events about nodes that the mirror has left out or already dropped end here.
  if (slot == kNone) return;
  if (kind == DomEventKind::NodeRemoved) {
    remove(slot);
  } else if (kind == DomEventKind::TextSet) {
    std::string text(params["characterData"].string_or(""));
    // The exchange inside the record is what sets the new text, so it has to run whether or not a
    // journal is kept.
    note(RestoreText{slot, std::exchange(nodes_[slot].text, std::move(text))});
  } else if (kind != DomEventKind::Other) {
    // A removal event carries no value, and the absent value is what makes assign_attribute()
    // erase the attribute.
    change_attribute(slot, params["name"].string_or(""), params["value"].string());
  }
}

void DomMirror::set_attribute(BackendNodeId id, std::string_view name, std::optional<std::string_view> value) {
  // The id must be in the mirror: at() throws for one that is not.
  change_attribute(by_backend_id_.at(id), name, value);
}

void DomMirror::keep_journal() {
  // Starting again drops the earlier records, so rewind() goes back to the latest call.
  journal_.emplace();
}

void DomMirror::rewind() {
  if (!journal_) return;
  // The journal is taken out of the mirror first. Undoing goes through index(), which would
  // otherwise note new changes while the old ones are being undone.
  std::vector<Undo> journal = *std::exchange(journal_, std::nullopt);
  for (auto change = journal.rbegin(); change != journal.rend(); ++change) undo(*change);
  // The sibling indices taken since are forgotten, as the shifts that tell whether they are current.
  for (const MirrorNode& node : nodes_) node.indexed_at_version_ = 0;
  sibling_shifts_.clear();
}

void DomMirror::change_attribute(Slot slot, std::string_view name, std::optional<std::string_view> value) {
  MirrorNode& node = nodes_[slot];
  // The whole map is copied, since one change can also drop the value and mark the node sensitive.
  // The check spares that copy when no journal is kept.
  if (journal_) note(RestoreAttributes{slot, node.attrs, node.is_sensitive});
  assign_attribute(node, name, value);
}

void DomMirror::index(Ids ids, std::int64_t id, Slot slot) {
  std::unordered_map<std::int64_t, Slot>& index = ids == Ids::Backend ? by_backend_id_ : by_session_id_;
  if (journal_) {
    const auto found = index.find(id);
    // kNone stands for an id that had no entry, so undoing the record through this same method
    // erases the id again.
    note(RestoreIndex{ids, id, found == index.end() ? kNone : found->second});
  }
  if (slot == kNone) {
    index.erase(id);
  } else {
    index[id] = slot;
  }
}

void DomMirror::note(Undo undo) {
  if (journal_) journal_->push_back(std::move(undo));
}

// The changes are undone from the last, so each finds the mirror as the change left it.
void DomMirror::undo(Undo& change) {
  base::match(
      change,
      [&](RestoreAttributes& restore) {
        nodes_[restore.slot].attrs = std::move(restore.attrs);
        nodes_[restore.slot].is_sensitive = restore.is_sensitive;
      },
      [&](RestoreText& restore) { nodes_[restore.slot].text = std::move(restore.text); },
      [&](const RestoreOrders& restore) {
        // Later insertions and removals are already undone here, so the parent has the same
        // children in the same sequence as when the orders were saved, and the two lists match one
        // to one.
        auto order = restore.orders.begin();
        for (Slot child = nodes_[restore.parent].first_child_; child != kNone; child = nodes_[child].next_) {
          nodes_[child].order_ = *order++;
        }
      },
      [&](const RestoreIndex& restore) { index(restore.ids, restore.id, restore.slot); },
      [&](const Relink& relink) {
        // The removed node kept its own links, and its neighbours are again those it had when it
        // was removed, so pointing them back at it is enough.
        const MirrorNode& node = nodes_[relink.slot];
        (node.previous_ == kNone ? nodes_[node.parent_].first_child_ : nodes_[node.previous_].next_) = relink.slot;
        if (node.next_ != kNone) nodes_[node.next_].previous_ = relink.slot;
      },
      [&](const Unlink& unlinked) { unlink(unlinked.slot); }, [&](DropLast) { nodes_.pop_back(); });
}

DomMirror::Slot DomMirror::slot_named(json::View session_id) const {
  const auto id = session_id.int64();
  const auto found = id ? by_session_id_.find(*id) : by_session_id_.end();
  return found == by_session_id_.end() ? kNone : found->second;
}

// Counts back to the nearest sibling whose index is known, and remembers the indices of those on the way.
std::uint32_t DomMirror::sibling_index(const MirrorNode& node) const {
  // The node must have a parent. node_key() sees to that by asking only for nodes that have an
  // element above them.
  const std::uint32_t version = parent(node)->children_version_;
  std::vector<const MirrorNode*> unindexed;
  std::uint32_t next_index = 0;
  for (const MirrorNode* sibling = &node; sibling; sibling = at(sibling->previous_)) {
    if (!sibling->is_element() || sibling->tag != node.tag) continue;
    if (has_current_index(*sibling)) {
      next_index = sibling->sibling_index_ + 1;
      break;
    }
    unindexed.push_back(sibling);
  }
  // The list runs from the node backwards, so it is numbered from its end. For div A, span, div B,
  // div C with nothing cached, asking for C gives A 0, B 1 and C 2. A later div D stops at C and
  // gets 3.
  for (auto sibling = unindexed.rbegin(); sibling != unindexed.rend(); ++sibling) {
    (*sibling)->indexed_at_version_ = version;
    (*sibling)->sibling_index_ = next_index++;
  }
  return node.sibling_index_;
}

// The first shift after the index was taken is the one that reaches back furthest.
bool DomMirror::has_current_index(const MirrorNode& node) const {
  if (node.indexed_at_version_ == 0) return false;
  const auto shifts = sibling_shifts_.find(node.parent_);
  if (shifts == sibling_shifts_.end()) return true;
  // Versions and orders both rise along the list. With shifts (version 2, order 100) and (version
  // 4, order 200), an index taken at version 2 still holds for a node of order 150 but not for one
  // of order 250.
  const auto later = std::ranges::upper_bound(shifts->second, node.indexed_at_version_, {}, &SiblingShift::version);
  return later == shifts->second.end() || later->order > node.order_;
}

void DomMirror::note_shift(Slot parent, std::uint64_t order) {
  // A new shift makes stale everything that later-placed ones did, so those are dropped. Adding
  // order 200 to the orders 100 and 300 leaves 100 and 200, which keeps the list sorted for the
  // search in has_current_index().
  std::vector<SiblingShift>& shifts = sibling_shifts_[parent];
  while (!shifts.empty() && shifts.back().order >= order) shifts.pop_back();
  shifts.push_back({++nodes_[parent].children_version_, order});
}

// When there is no room left between two siblings.
void DomMirror::renumber_children(Slot parent) {
  if (journal_) {
    RestoreOrders restore{parent, {}};
    for (Slot child = nodes_[parent].first_child_; child != kNone; child = nodes_[child].next_) {
      restore.orders.push_back(nodes_[child].order_);
    }
    // The new node is already linked when this runs, so its order is saved along with the others
    // and the count still matches when the record is undone.
    note(std::move(restore));
  }
  std::uint64_t order = kFirstOrder;
  for (Slot child = nodes_[parent].first_child_; child != kNone; child = nodes_[child].next_) {
    nodes_[child].order_ = order;
    order += kOrderGap;
  }
  // The orders in the recorded shifts no longer mean anything after the renumbering. An order of 0
  // removes them all and makes every index under this parent stale.
  note_shift(parent, kBeforeAll);
}

// Answers the slot after which the next sibling goes. The JSON parser has bounded the depth.
template <class Source>
DomMirror::Slot DomMirror::add_tree(Source source, Slot parent, Slot previous) {
  const auto id = source.backend_id();
  // Answering `previous` unchanged lets the next sibling link to the last node that was really
  // added. The subtree of a skipped node is skipped with it.
  if (!id || by_backend_id_.contains(*id) || source.is_user_agent_root()) return previous;

  const auto slot = static_cast<Slot>(nodes_.size());
  MirrorNode& node = nodes_.emplace_back();
  // Noted before the node is indexed and linked, so that undoing takes it out of the tree and the
  // indexes before it drops the slot.
  note(DropLast{});
  node.id = *id;
  source.fill(node);
  node.is_sensitive = is_sensitive_input(node.attrs);
  node.session_id_ = source.session_id();
  index(Ids::Backend, node.id, slot);
  index(Ids::Session, node.session_id_, slot);
  if (parent != kNone) link(slot, parent, previous);

  Slot last = kNone;
  // Adding the parts may reallocate the list, so `node` must not be used from here on; the slot
  // stays good.
  source.for_each_part([&](Source part) { last = add_tree(part, slot, last); });
  return slot;
}

void DomMirror::link(Slot slot, Slot parent, Slot previous) {
  note(Unlink{slot});
  MirrorNode& node = nodes_[slot];
  node.parent_ = parent;
  node.previous_ = previous;
  // One exchange puts the node in front of its successor and fetches that successor, or kNone at
  // the end of the list.
  node.next_ = std::exchange(previous == kNone ? nodes_[parent].first_child_ : nodes_[previous].next_, slot);
  const std::uint64_t before = previous == kNone ? kBeforeAll : nodes_[previous].order_;
  if (node.next_ == kNone) {
    node.order_ = previous == kNone ? kFirstOrder : before + kOrderGap;
    // A sum smaller than `before` has wrapped around the top of the range.
    if (node.order_ < before) renumber_children(parent);
    return;
  }
  nodes_[node.next_].previous_ = slot;
  const std::uint64_t after = nodes_[node.next_].order_;
  // At the front, a full gap is left below the first sibling while there is room. Elsewhere the
  // middle is taken: orders 100 and 200 give 150, and neighbours 100 and 101 give 100 again, which
  // the next line answers by renumbering.
  node.order_ = previous == kNone && after > kOrderGap ? after - kOrderGap : before + (after - before) / 2;
  if (node.order_ <= before || node.order_ >= after) renumber_children(parent);
  // Nodes that are not elements do not count in sibling indices. The order is read after any
  // renumbering, so it fits the new numbers.
  if (node.is_element()) note_shift(parent, node.order_);
}

// A node that has moved, alone or into a new subtree, is still here when the event of its removal was lost.
void DomMirror::remove_earlier_copies(json::View source) {
  const auto id = source["backendNodeId"].int64();
  if (!id) return;
  // Without this, add_tree() would find the id already known and skip the node, leaving it in its
  // old place.
  if (const auto known = by_backend_id_.find(*id); known != by_backend_id_.end()) remove(known->second);
  remove_earlier_copies(source["contentDocument"]);
  for (const json::Value& root : source["shadowRoots"].elements()) remove_earlier_copies(root);
  for (const json::Value& child : source["children"].elements()) remove_earlier_copies(child);
}

void DomMirror::insert(json::View params) {
  // This comes before the lookups, as it can take ids out of the index. It also applies when the
  // new parent is unknown: the node has left its old place either way.
  remove_earlier_copies(params["node"]);
  const Slot parent = slot_named(params["parentNodeId"]);
  if (parent == kNone) return;
  const Slot previous = slot_named(params["previousNodeId"]);
  // A previous sibling that is unknown or sits under another parent cannot be linked to, so the
  // node then goes first.
  add_tree(TreeSource(params["node"]), parent,
           previous != kNone && nodes_[previous].parent_ == parent ? previous : kNone);
}

// The node keeps its own links, so that it can be put back.
void DomMirror::unlink(Slot slot) {
  const MirrorNode& node = nodes_[slot];
  (node.previous_ == kNone ? nodes_[node.parent_].first_child_ : nodes_[node.previous_].next_) = node.next_;
  if (node.next_ != kNone) nodes_[node.next_].previous_ = node.previous_;
}

void DomMirror::remove(Slot slot) {
  const MirrorNode& node = nodes_[slot];
  // The root has no parent to be unlinked from, so it stays.
  if (node.parent_ == kNone) return;
  note(Relink{slot});
  unlink(slot);
  // Siblings after the node move up by one, which matters only if there are some and the node was
  // an element. The node's own links and order are still intact after unlink().
  if (node.next_ != kNone && node.is_element()) note_shift(node.parent_, node.order_);
  walk(node, [&](const MirrorNode& gone) {
    // After a lost event, this may be the stale copy of a node that has turned up inside an inserted one.
    if (find(gone.id) == &gone) index(Ids::Backend, gone.id, kNone);
    // The check keeps the journal free of records for ids that were not in the index.
    if (by_session_id_.contains(gone.session_id_)) index(Ids::Session, gone.session_id_, kNone);
    return Walk::Descend;
  });
}

}  // namespace galvertine::action_observation
