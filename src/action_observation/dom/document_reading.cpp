/*
 * Receives a JSON document as parser events and stores its nodes in one flat list, linked by
 * index. The parser is handed a reader for each member: Answer finds the root, and a Level for
 * each depth adds a node when its object opens, hooks it into its parent and hands out readers
 * that write straight into the node's fields. The readers are reused from node to node, so each is
 * pointed at its destination just before its value is read. Starting again clears the nodes but
 * keeps the levels.
 */
#include "action_observation/dom/document_reading.h"

#include <string_view>

namespace galvertine::action_observation {
namespace {

// A member read from a scalar by `Read`, and left as T() when it is an array or object.
template <class T, class Read>
class Field final : public json::ValueReader {
 public:
  // The old value is cleared as soon as the member is seen, so a repeated member replaces the
  // earlier one even if its new value is not a scalar.
  json::ValueReader* target(T& out) {
    out_ = &out;
    out = T();
    return this;
  }
  void scalar(const json::Scalar& value) override { *out_ = Read()(value); }

 private:
  T* out_ = nullptr;
};

using IntegerField =
    Field<std::optional<std::int64_t>, decltype([](const json::Scalar& value) { return value.as_int64(); })>;
using StringField =
    Field<std::string, decltype([](const json::Scalar& value) { return std::string(value.as_string().value_or("")); })>;
using UserAgentField =
    Field<bool, decltype([](const json::Scalar& value) { return value.as_string() == "user-agent"; })>;

// Each element takes a place in the list, a string or nothing.
class AttributesField final : public json::ValueReader, json::ArrayReader {
 public:
  json::ValueReader* target(std::vector<std::optional<std::string>>& out) {
    out_ = &out;
    out.clear();
    return this;
  }
  void scalar(const json::Scalar& /*value*/) override {}
  json::ArrayReader* array() override { return this; }
  json::ValueReader* element(std::size_t /*index*/) override { return nullptr; }
  json::ValueReader* every_element() override { return &item_; }

 private:
  class Item final : public json::ValueReader {
   public:
    explicit Item(AttributesField& list) : list_(list) {}
    void scalar(const json::Scalar& value) override {
      const auto text = value.as_string();
      list_.out_->push_back(text ? std::optional<std::string>(*text) : std::nullopt);
    }
    // A nested array or object still takes an empty place, and its contents are skipped. Without
    // that place, every name and value after it would change roles.
    json::ArrayReader* array() override { return list_.out_->emplace_back(), nullptr; }
    json::ObjectReader* object() override { return list_.out_->emplace_back(), nullptr; }

   private:
    AttributesField& list_;
  };

  std::vector<std::optional<std::string>>* out_ = nullptr;
  Item item_{*this};
};

}  // namespace

// The {"root": node} of the answer.
class DocumentReading::Answer final : public json::ValueReader, json::ObjectReader {
 public:
  explicit Answer(DocumentReading& reading) : reading_(reading) {}

  void scalar(const json::Scalar& value) override { reading_.is_null_ = value.kind() == json::Scalar::Kind::Null; }
  json::ObjectReader* object() override { return this; }
  json::ValueReader* member(std::string_view name) override;

 private:
  DocumentReading& reading_;
};

// Reads the nodes at one depth: where each goes in its parent, and its members.
class DocumentReading::Level final : public json::ValueReader, json::ObjectReader {
 public:
  enum class Place : std::uint8_t { Root, ContentDocument, ShadowRoot, Child };

  Level(DocumentReading& reading, std::size_t depth) : reading_(reading), depth_(depth) {}

  // The reader of a node that goes at `place` in `parent`.
  json::ValueReader* at(Place place, Index parent) {
    // This only remembers where a node would go. The node is added when its object opens, so a
    // null or other scalar in its place adds nothing.
    place_ = place;
    parent_ = parent;
    return this;
  }

  void scalar(const json::Scalar& /*value*/) override {}
  json::ObjectReader* object() override {
    node_ = reading_.add_node();
    place_in_parent();
    return this;
  }

  json::ValueReader* member(std::string_view name) override {
    // The reference and the pointers taken from it stay valid while deeper nodes are added, as
    // appending to a deque does not move its elements.
    Node& node = reading_.node(node_);
    if (name == "backendNodeId") return integer_.target(node.backend_id);
    // One reader serves several members, which works because a scalar member is finished before
    // the next one begins.
    if (name == "nodeId") return integer_.target(node.session_id);
    if (name == "nodeType") return integer_.target(node.node_type);
    if (name == "nodeName") return string_.target(node.name);
    if (name == "nodeValue") return string_.target(node.value);
    if (name == "attributes") return attributes_.target(node.attributes);
    if (name == "shadowRootType") return user_agent_.target(node.is_user_agent_root);
    if (name == "contentDocument") {
      // If the member is repeated, the earlier part is cut off here. Its nodes stay in the list,
      // still counted by size(), but are no longer reachable from the root.
      node.content_document = kNone;
      return reading_.level(depth_ + 1).at(Place::ContentDocument, node_);
    }
    if (name == "shadowRoots") {
      node.first_shadow_root = node.last_shadow_root = kNone;
      return parts_.target(reading_.level(depth_ + 1), Place::ShadowRoot, node_);
    }
    if (name == "children") {
      node.first_child = node.last_child = kNone;
      return parts_.target(reading_.level(depth_ + 1), Place::Child, node_);
    }
    return nullptr;
  }

 private:
  // A list of shadow roots or children, whose nodes are read a level deeper.
  class Parts final : public json::ValueReader, json::ArrayReader {
   public:
    json::ValueReader* target(Level& below, Place place, Index parent) {
      below_ = &below;
      place_ = place;
      parent_ = parent;
      return this;
    }
    void scalar(const json::Scalar& /*value*/) override {}
    json::ArrayReader* array() override { return this; }
    json::ValueReader* element(std::size_t /*index*/) override { return nullptr; }
    // Place and parent are the same for the whole list, and the level below still holds them after
    // it has read an element's own subtree, which uses deeper levels.
    json::ValueReader* every_element() override { return below_->at(place_, parent_); }

   private:
    Level* below_ = nullptr;
    Place place_ = Place::Child;
    Index parent_ = kNone;
  };

  void place_in_parent() {
    if (place_ == Place::Root) {
      reading_.root_ = node_;
      return;
    }
    Node& parent = reading_.node(parent_);
    if (place_ == Place::ContentDocument) {
      parent.content_document = node_;
      return;
    }
    // Appends the node to the chain of its list. For a root 0 with children 1 and 3, where 2 is a
    // child of 1, the root gets first_child 1 and last_child 3, and node 1 gets next 3.
    const bool is_root = place_ == Place::ShadowRoot;
    Index& first = is_root ? parent.first_shadow_root : parent.first_child;
    Index& last = is_root ? parent.last_shadow_root : parent.last_child;
    (last == kNone ? first : reading_.node(last).next) = node_;
    last = node_;
  }

  DocumentReading& reading_;
  const std::size_t depth_;
  Place place_ = Place::Root;
  Index parent_ = kNone;
  Index node_ = kNone;
  IntegerField integer_;
  StringField string_;
  UserAgentField user_agent_;
  AttributesField attributes_;
  Parts parts_;
};

json::ValueReader* DocumentReading::Answer::member(std::string_view name) {
  if (name != "root") return nullptr;
  // A repeated root replaces the earlier one, even when the new value is not an object.
  reading_.root_ = kNone;
  return reading_.level(0).at(Level::Place::Root, kNone);
}

DocumentReading::DocumentReading() : answer_(std::make_unique<Answer>(*this)) {}

// Defined here, where Answer and Level are complete types, as destroying the members needs them.
DocumentReading::~DocumentReading() = default;

json::ValueReader& DocumentReading::start() {
  nodes_.clear();
  root_ = kNone;
  is_null_ = false;
  // Until finish() is called the reading counts as incomplete, so one that broke off is not taken
  // for a whole page.
  complete_ = false;
  return *answer_;
}

// Makes the missing levels up to `depth`. The deque keeps the existing ones in place, which
// matters because the parser holds pointers to the readers inside them.
DocumentReading::Level& DocumentReading::level(std::size_t depth) {
  while (levels_.size() <= depth) levels_.emplace_back(*this, levels_.size());
  return levels_[depth];
}

DocumentReading::Index DocumentReading::add_node() {
  nodes_.emplace_back();
  return static_cast<Index>(nodes_.size() - 1);
}

}  // namespace galvertine::action_observation
