#include "perception/merge/merged_snapshot.h"

#include <algorithm>
#include <utility>

#include "json/writer.h"
#include "page_scan/frames/frame_paths.h"

namespace galvertine::perception {

using json::RawMember;
using page_scan::Snapshot;

namespace {

constexpr std::string_view kCollidingSelectors = "collidingSelectors";

bool is_object_or_absent(std::string_view value) {
  return value.empty() || value.starts_with('{');
}

}  // namespace

MergedSnapshot::MergedSnapshot(const Snapshot& page)
    : sources_{page.text},
      top_(page.members),
      nodes_(TextObject::of(page.member("nodes"))),
      paths_(page.paths),
      selectors_(TextObject::of(page.member("selToKey"))),
      colliding_selectors_(TextObject::of(page.member(kCollidingSelectors))),
      graph_(page),
      next_document_index_(next_document_index(nodes_.members())) {}

MergeResult<void> MergedSnapshot::merge_frame(const Snapshot& frame, std::string_view frame_path,
                                              const base::PlaneMap& content) {
  FramePlacement placement{TRY(find_host_key(frame_path)), content, next_document_index_, std::nullopt};
  std::optional<GraphAddition> graph = TRY(graph_.prepare(frame));
  if (graph) placement.object_offset = graph->object_offset;

  const Members records = json::raw_members(frame.member("nodes")).value();
  FrameNodes frame_nodes(records, std::move(placement));
  const Members nodes = TRY(qualify_nodes(records, frame_nodes));
  const Members paths = TRY(qualify_paths(frame.paths, frame_path, frame_nodes));
  const Members selectors = TRY(qualify_selectors(frame.member("selToKey"), frame_nodes));
  if (!is_object_or_absent(top_.find(kCollidingSelectors))) return fail("main selector collision index is invalid");

  // Nothing has changed so far, and nothing fails from here on.
  sources_.push_back(frame.text);
  graph ? graph_.append(*std::move(graph)) : reset_property_graph();
  for (const auto& [key, record] : nodes) nodes_.set(key, record);
  for (const auto& [path, key] : paths) paths_.set(path, key);
  next_document_index_ = std::max(next_document_index_, frame_nodes.next_document_index());
  merge_selector_index(selectors, frame.member(kCollidingSelectors));
  merge_listeners(frame);
  return {};
}

MergeResult<std::string> MergedSnapshot::find_host_key(std::string_view frame_path) const {
  if (const auto listed = json::raw_string(paths_.find(json::escape(frame_path)))) return std::string(*listed);
  // The owner was not listed as an element, but may be a node all the same.
  if (const auto derived = page_scan::derive_frame_host_key(frame_path)) {
    if (std::string key = json::escape(*derived); nodes_.contains(key)) return key;
  }
  return fail("frame host is absent from main snapshot");
}

MergeResult<MergedSnapshot::Members> MergedSnapshot::qualify_nodes(const Members& nodes, FrameNodes& frame) {
  Members qualified;
  qualified.reserve(nodes.size());
  for (const RawMember& node : nodes) {
    const std::string_view key = store_.keep(frame.qualify_key(node.name));
    if (nodes_.contains(key)) return fail("qualified child node collides with main snapshot");
    qualified.push_back({key, store_.keep(TRY(frame.qualify_record(node)))});
  }
  return qualified;
}

MergeResult<MergedSnapshot::Members> MergedSnapshot::qualify_paths(const Members& paths, std::string_view frame_path,
                                                                   const FrameNodes& frame) {
  const std::string written_frame_path = json::escape(frame_path);
  Members qualified;
  for (const auto& [path, key] : paths) {
    auto reference = frame.qualify_reference(json::raw_string(key).value());
    if (!reference) return fail("child path references an unknown node");
    qualified.push_back(
        {store_.keep(page_scan::qualify_child_path(written_frame_path, path)), store_.keep(*std::move(reference))});
  }
  const auto is_taken = [&](const RawMember& path) { return paths_.contains(path.name); };
  if (std::ranges::any_of(qualified, is_taken) || !json::has_unique_names(qualified)) {
    return fail("qualified child path collides with main snapshot");
  }
  return qualified;
}

MergeResult<MergedSnapshot::Members> MergedSnapshot::qualify_selectors(std::string_view index,
                                                                       const FrameNodes& frame) {
  Members selectors = json::raw_members(index).value();
  for (RawMember& selector : selectors) {
    const auto key = json::raw_string(selector.value);
    if (!key) return fail("child selector key is invalid");
    auto reference = frame.qualify_reference(*key);
    if (!reference) return fail("child selector references an unknown node");
    selector.value = store_.keep(*std::move(reference));
  }
  return selectors;
}

void MergedSnapshot::reset_property_graph() {
  // A graph that was dropped before has left no roots.
  if (!graph_.stats().truncated) {
    for (const auto& [key, record] : nodes_.members()) {
      if (auto stripped = without_property_roots(record)) nodes_.set(key, store_.keep(*std::move(stripped)));
    }
  }
  graph_.reset();
}

// Selectors are not qualified, so one may name different nodes in different frames. The first keeps it.
void MergedSnapshot::merge_selector_index(const Members& selectors, std::string_view colliding) {
  for (const auto& [selector, key] : selectors) {
    const std::string_view known = selectors_.find(selector);
    if (!json::raw_string(known)) {
      selectors_.set(selector, key);
    } else if (known != key) {
      colliding_selectors_.set(selector, "true");
    }
  }
  const TextObject within_frame = TextObject::of(colliding);
  for (const RawMember& selector : within_frame.members()) colliding_selectors_.set(selector.name, "true");
  top_.set(kCollidingSelectors, "{}");
}

void MergedSnapshot::merge_listeners(const Snapshot& frame) {
  for (const std::string_view name : {"docListeners", "winListeners"}) {
    if (!is_object_or_absent(top_.find(name))) continue;
    TextObject counts = TextObject::of(top_.find(name));
    const TextObject added = TextObject::of(frame.member(name));
    for (const auto& [event, count] : added.members()) {
      const auto larger = std::max(json::raw_uint64(count), json::raw_uint64(counts.find(event)));
      counts.set(event, store_.keep(std::to_string(larger.value_or(0))));
    }
    top_.set(name, store_.keep(counts.text()));
  }
  for (const std::string_view flag : {"docOnclickFn", "winPwMarker"}) {
    top_.set(flag, top_.find(flag) == "true" || frame.member(flag) == "true" ? "true" : "false");
  }
}

void MergedSnapshot::write(json::Sink& sink) const {
  std::string_view opening = "{\"";
  for (const auto& [name, value] : top_.members()) {
    sink.append(std::exchange(opening, ",\""));
    sink.append(name);
    sink.append("\":");
    if (name == "nodes") {
      nodes_.write(sink);
    } else if (name == "pathToKey") {
      paths_.write(sink);
    } else if (name == "selToKey") {
      selectors_.write(sink);
    } else if (name == kCollidingSelectors) {
      colliding_selectors_.write(sink);
    } else if (name == "propertyGraph") {
      graph_.write(sink);
    } else if (name == "graphStats") {
      sink.append(json::to_string(graph_.stats()));
    } else {
      sink.append(value);
    }
  }
  sink.append("}");
}

std::uint64_t MergedSnapshot::size_in_bytes() const {
  json::CountingSink sink;
  write(sink);
  return sink.count();
}

base::SharedText MergedSnapshot::text() const {
  std::string text;
  text.reserve(size_in_bytes());
  json::BufferSink sink(text);
  write(sink);
  return base::share_text(std::move(text));
}

}  // namespace galvertine::perception
