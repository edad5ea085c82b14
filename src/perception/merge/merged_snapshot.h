// A page's snapshot, into which the snapshots of its cross-origin frames are merged one by one.
//
// The merge works on text: the page's own records are never decoded, and a frame's are rewritten field by field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/point.h"
#include "base/shared_text.h"
#include "json/raw.h"
#include "json/sink.h"
#include "page_bridge/page_bridge.h"
#include "page_scan/snapshot/snapshot.h"
#include "perception/merge/frame_nodes.h"
#include "perception/merge/property_graph.h"
#include "perception/merge/text_object.h"

namespace galvertine::perception {

class MergedSnapshot {
 public:
  explicit MergedSnapshot(const page_scan::Snapshot& page);

  // Puts the frame's nodes under the node of its owner element, their boxes placed as `content` shows the frame's
  // viewport in the page's. A frame within a frame must come after that frame. A refusal changes nothing.
  MergeResult<void> merge_frame(const page_scan::Snapshot& frame, std::string_view frame_path,
                                const base::PlaneMap& content);

  std::uint64_t size_in_bytes() const;
  base::SharedText text() const;

 private:
  using Members = std::vector<json::RawMember>;

  MergeResult<std::string> find_host_key(std::string_view frame_path) const;
  MergeResult<Members> qualify_nodes(const Members& nodes, FrameNodes& frame);
  MergeResult<Members> qualify_paths(const Members& paths, std::string_view frame_path, const FrameNodes& frame);
  MergeResult<Members> qualify_selectors(std::string_view index, const FrameNodes& frame);

  void reset_property_graph();
  void merge_selector_index(const Members& selectors, std::string_view colliding);
  void merge_listeners(const page_scan::Snapshot& frame);
  void write(json::Sink& sink) const;

  // What the views below point into.
  std::vector<base::SharedText> sources_;
  TextStore store_;

  // The top-level members. Those that have a member of their own below are written from there.
  TextObject top_;
  TextObject nodes_;
  TextObject paths_;
  TextObject selectors_;
  TextObject colliding_selectors_;
  PropertyGraph graph_;
  std::uint64_t next_document_index_;
};

}  // namespace galvertine::perception
