// An "Accessibility.getFullAXTree" answer as the projection keeps it while the answer is read event by event: of each
// node, what the projection checks and links, and the digest encoding of what it hashes, in one buffer for a run of
// nodes. A node's parts are encoded as they end, whatever the order of its members. A large "nodes" array is read in
// runs, each on a thread of its own, once it has arrived.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/events.h"
#include "page_settle/digest/answer_cells.h"

namespace galvertine::page_settle {

// Bytes of the reading's buffer. An empty piece is a member that was not there. A run's buffer holds the encodings of
// at most a few thousand nodes of one answer, whose text is at most 128 MiB, so 32 bits place any byte of it. That
// keeps a node's record at 128 bytes (with packed cells) instead of 192: 8 MB less for a tree of 125,000 nodes. Nodes
// that repeat an encoding share its piece.
struct Piece {
  std::uint32_t begin = 0;
  std::uint32_t size = 0;
};

// The cells first and the flag last, so that the pieces between them pack without padding.
struct AxNodeReading {
  Cell shape;
  Cell node_id;
  Cell ignored;
  Cell backend_id;
  Cell parent_id;
  Piece node_id_text;
  Piece backend_id_encoded;
  Piece parent_id_text;
  // Each accessibility value from its presence flag on, as hashed after its key.
  Piece role;
  std::array<Piece, 3> texts;  // "name", "description", "value"
  Piece properties;            // from the count of the array on
  std::uint64_t child_count = 0;
  bool is_text_role = false;  // "role"."value" names a text node
};

// Nodes that follow one another in "nodes", and the buffer their pieces lie in.
struct AxNodeRun {
  std::vector<AxNodeReading> nodes;
  std::string buffer;

  std::string_view bytes(Piece piece) const { return std::string_view(buffer).substr(piece.begin, piece.size); }
};

// How many nodes a run read with the rest of its answer holds at most: under a megabyte of them.
inline constexpr std::size_t kAxNodesPerRun = 4096;

class AxReading final : public json::ValueSink {
 public:
  AxReading();
  ~AxReading() override;
  AxReading(const AxReading&) = delete;
  AxReading& operator=(const AxReading&) = delete;

  json::ValueReader& start() override;
  void finish() override { complete_ = true; }
  bool may_read_apart() const override { return true; }
  bool is_complete() const { return complete_; }

  Cell shape;
  Cell nodes_shape;
  // In the order of "nodes". A run stays where it is while it is read apart.
  std::vector<std::unique_ptr<AxNodeRun>> runs;

 private:
  class Readers;
  std::unique_ptr<Readers> readers_;
  bool complete_ = false;
};

// An answer of "Accessibility.getFullAXTree" that is only checked, for a tree that is asked for and not read. Its nodes
// are checked as AxReading reads them, in runs on other threads.
class AxTreeCheck final : public json::ValueSink {
 public:
  AxTreeCheck();
  ~AxTreeCheck() override;
  AxTreeCheck(const AxTreeCheck&) = delete;
  AxTreeCheck& operator=(const AxTreeCheck&) = delete;

  json::ValueReader& start() override;
  void finish() override {}
  bool may_read_apart() const override { return true; }

 private:
  class Readers;
  std::unique_ptr<Readers> readers_;
};

}  // namespace galvertine::page_settle
