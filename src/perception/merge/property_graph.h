// The property graph of a page, to which the graphs of its frames are appended.
//
// A graph is {keys, objects}. An object is [kind, entries, ...] and an entry [key position, type, ...]; entries of two
// types hold the position of another object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "json/sink.h"
#include "page_scan/snapshot/snapshot.h"
#include "perception/merge/text_object.h"

namespace galvertine::perception {

// A refusal is a fixed text.
template <class T>
using MergeResult = Result<T, std::string_view>;

// A frame's graph, renumbered to follow the page's.
struct GraphAddition {
  std::uint64_t object_offset = 0;
  std::vector<std::string_view> keys;
  // Elements of "objects", joined by commas.
  std::string objects;
  // Of both graphs together.
  page_scan::GraphStats stats;
};

// The texts of the snapshots that it is given must outlive it.
class PropertyGraph {
 public:
  explicit PropertyGraph(const page_scan::Snapshot& page);

  // Nothing when the two cannot be one graph: either was truncated, or together they exceed the budgets.
  MergeResult<std::optional<GraphAddition>> prepare(const page_scan::Snapshot& child) const;
  void append(GraphAddition addition);
  // Leaves an empty graph that says it was truncated.
  void reset();

  const page_scan::GraphStats& stats() const { return stats_; }
  void write(json::Sink& sink) const;

 private:
  void add_key(std::string_view key);

  // Set when the page's own graph is malformed.
  std::optional<std::string_view> refusal_;
  std::vector<std::string_view> keys_;
  std::unordered_map<std::string_view, std::uint64_t> key_positions_;
  std::uint64_t object_count_ = 0;
  // Runs of elements of "objects", none of them empty.
  std::vector<std::string_view> object_runs_;
  TextStore store_;
  page_scan::GraphStats stats_;
};

}  // namespace galvertine::perception
