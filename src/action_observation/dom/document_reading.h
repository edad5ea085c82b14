// The answer to "DOM.getDocument", read event by event into what the mirror keeps of each node, so that a large page
// is never held as a whole JSON tree beside its mirror.
//
// Chrome writes a node's children before its shadowRootType, shadowRoots and contentDocument, so a node's subtree is
// read before it is known whether the mirror keeps it. The nodes are held here as they were read, and the mirror takes
// them in as it would take in the tree built whole (see DomMirror(DocumentReading&)).
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/events.h"

namespace galvertine::action_observation {

class DocumentReading final : public json::ValueSink {
 public:
  using Index = std::uint32_t;
  static constexpr Index kNone = std::numeric_limits<Index>::max();

  // A node as a member of a JSON object reads: each member as the last of its name in the text gave it, absent where
  // it was missing or of another type.
  struct Node {
    std::optional<std::int64_t> backend_id;
    std::optional<std::int64_t> node_type;
    std::optional<std::int64_t> session_id;
    std::string name;
    std::string value;
    // The list of names and values, each absent where it is no string.
    std::vector<std::optional<std::string>> attributes;
    bool is_user_agent_root = false;
    // In the order of the text. A part list's nodes are chained by `next`.
    Index content_document = kNone;
    Index first_shadow_root = kNone;
    Index last_shadow_root = kNone;
    Index first_child = kNone;
    Index last_child = kNone;
    Index next = kNone;
  };

  DocumentReading();
  ~DocumentReading() override;
  DocumentReading(const DocumentReading&) = delete;
  DocumentReading& operator=(const DocumentReading&) = delete;

  json::ValueReader& start() override;
  void finish() override { complete_ = true; }
  // Whether a whole answer was read into it.
  bool is_complete() const { return complete_; }
  // Whether the answer was null, as the bridge answers for a command that gave nothing.
  bool is_null() const { return is_null_; }

  Index root() const { return root_; }
  Node& node(Index index) { return nodes_[index]; }
  std::size_t size() const { return nodes_.size(); }

 private:
  class Level;
  friend class Level;

  Level& level(std::size_t depth);
  Index add_node();

  // A deque, so that a large page is not copied as it grows.
  std::deque<Node> nodes_;
  Index root_ = kNone;
  bool is_null_ = false;
  bool complete_ = false;
  class Answer;
  std::unique_ptr<Answer> answer_;
  // One for each depth of nodes, each kept where it is while deeper ones are read.
  std::deque<Level> levels_;
};

}  // namespace galvertine::action_observation
