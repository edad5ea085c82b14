// The nodes of a frame's snapshot in the terms of the page that holds the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/unordered/unordered_flat_set.hpp>

#include "base/plane_map.h"
#include "base/string_map.h"
#include "json/raw.h"
#include "page_bridge/page_bridge.h"
#include "perception/merge/property_graph.h"

namespace galvertine::perception {

struct FramePlacement {
  // The node key of the frame's owner element, as written in JSON.
  std::string host_key;
  // How the page shows the frame's viewport.
  base::PlaneMap content;
  // The number that the frame's own document gets among the page's documents.
  std::uint64_t document_index = 0;
  // Where the frame's graph objects begin in the page's graph. Nothing when that graph is dropped.
  std::optional<std::uint64_t> object_offset;
};

// Keys go in and out as written in JSON. The text of `nodes` must outlive this.
class FrameNodes {
 public:
  FrameNodes(std::span<const json::RawMember> nodes, FramePlacement placement);

  std::string qualify_key(std::string_view key) const;
  // A node key as a JSON value, qualified; nothing when the frame has no such node.
  std::optional<std::string> qualify_reference(std::string_view key) const;
  MergeResult<std::string> qualify_record(const json::RawMember& node);

  // One more than the largest document index among the records qualified so far.
  std::uint64_t next_document_index() const { return next_document_index_; }

 private:
  void append_key(std::string& text, std::string_view key) const;
  bool append_reference(std::string& text, std::string_view key) const;
  MergeResult<void> append_field(std::string& text, const json::RawMember& field) const;
  MergeResult<void> append_references(std::string& text, std::span<const std::string_view> references) const;

  FramePlacement placement_;
  boost::unordered_flat_set<std::string_view, base::StringHash> keys_;
  std::uint64_t next_document_index_ = 0;
};

// One more than the largest document index among a page's own nodes.
std::uint64_t next_document_index(std::span<const json::RawMember> nodes);

// The record less its positions in the property graph. Nothing when it has none.
std::optional<std::string> without_property_roots(std::string_view record);

}  // namespace galvertine::perception
