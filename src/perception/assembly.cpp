#include "perception/assembly.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include <boost/unordered/unordered_flat_set.hpp>

#include "base/plane_map.h"
#include "base/string_map.h"
#include "json/view.h"
#include "json/writer.h"
#include "page_scan/frames/frame_paths.h"
#include "page_scan/settle_log.h"
#include "perception/merge/merged_snapshot.h"

namespace galvertine::perception {
namespace {

using base::Bounds;
using base::PlaneMap;
using base::Point;
using page_scan::DecodedScanPayload;
using page_scan::FrameCapture;
using page_scan::FrameScanReport;
using page_scan::Snapshot;
using page_scan::SnapshotResult;
using page_scan::TargetScanResult;

constexpr std::string_view kFrameCaptureOwner = "runtime-frames-capture";
constexpr std::string_view kMoreAboveHint =
    R"(▲ More content ABOVE the current view — use scroll_viewport("up") to reveal it.)";
constexpr std::string_view kMoreBelowHint =
    R"(▼ More content BELOW the current scroll window — the ELEMENTS list covers only the current window; )"
    R"(use scroll_viewport("down") to reveal what is further down.)";

// What the snapshots of the page and its frames, the realms, took to send.
struct SnapshotTransportStats {
  std::uint64_t realms = 0;
  std::uint64_t compact_realms = 0;
  std::uint64_t compact_bytes = 0;
  std::uint64_t max_compact_bytes = 0;
  std::uint64_t decoded_bytes = 0;

  void add(const DecodedScanPayload& payload) {
    ++realms;
    decoded_bytes += payload.snapshot.text->size();
    if (!payload.compact_bytes) return;
    ++compact_realms;
    compact_bytes += *payload.compact_bytes;
    max_compact_bytes = std::max(max_compact_bytes, *payload.compact_bytes);
  }

  json::Object record(const Snapshot& merged) const {
    return {{"encodingVersion", compact_realms > 0 ? 1 : 0}, {"realmCount", realms},
            {"compactRealmCount", compact_realms},           {"compactRealmBytesTotal", compact_bytes},
            {"maxCompactRealmBytes", max_compact_bytes},     {"decodedRealmBytesTotal", decoded_bytes},
            {"mergedLegacyBytes", merged.text->size()}};
  }
};

// A container of the page around a frame's owner, which shows the frame through its own viewport: its client area in
// the page's viewport, with the container at `offset` (left, top) where the page came across the owner, and how far it
// scrolls.
struct FrameScroller {
  std::string selector;
  Point offset;
  Point origin;
  Point size;
  Point max_offset;
};

// How the page showed a frame's content, its viewport, in its own when the scan came across the frame, how far the
// window and the container around the frame were scrolled then, the containers of the page around the frame, nearest
// first, and the frames that the scan had scrolled around it, outermost first.
struct DiscoveryPoint {
  PlaneMap content;
  std::optional<double> scroll_x;
  std::optional<double> scroll_y;
  json::Object container;
  std::vector<FrameScroller> scrollers;
  json::Array frames;
};

// What a frame's own scan recorded of where it found an element: how far it had scrolled the frame's document, and the
// container of that document in which it found it, whose selector names it there alone.
constexpr std::array<std::string_view, 5> kFoundInFrameKeys = {
    "discoveryScrollX", "discoveryScrollY", "discoveryContainerSelector", "discoveryContainerScrollTop",
    "discoveryContainerScrollLeft"};
constexpr std::string_view kFramesKey = "discoveryFrames";
// The containers of a record's own document around the one in which the scan found it, outermost first, with their
// offsets then, where it was placed with more than one of them scrolled.
constexpr std::string_view kOuterContainersKey = "discoveryOuterContainers";
// The container of a record's own document in which the scan found it, with its offsets then.
constexpr std::array<std::string_view, 4> kContainerKeys = {"discoveryContainerSelector", "discoveryContainerScrollTop",
                                                            "discoveryContainerScrollLeft", kOuterContainersKey};
// The collector's account, on a frame's owner, of the containers that show the frame, and of how the owner shows the
// frame's viewport with the map's origin at the corner of the owner's box. The host alone reads them.
constexpr std::string_view kFrameScrollersKey = "frameScrollers";
constexpr std::string_view kFrameContentKey = "frameContent";
// How far inside a container's client area a point is held, to be clear of its edge.
constexpr double kScrollerMarginPx = 4;

std::optional<FrameScroller> read_frame_scroller(json::View scroller) {
  const auto selector = scroller["selector"].non_empty_string();
  std::array<double, 8> numbers{};
  constexpr std::array<std::string_view, 8> kNumbers = {"scrollLeft", "scrollTop",     "x",           "y", "width",
                                                        "height",     "maxScrollLeft", "maxScrollTop"};
  for (std::size_t index = 0; index < kNumbers.size(); ++index) {
    const auto number = scroller[kNumbers[index]].number();
    if (!number || !std::isfinite(*number)) return std::nullopt;
    numbers[index] = *number;
  }
  if (!selector) return std::nullopt;
  return FrameScroller{.selector = std::string(*selector),
                       .offset = {numbers[0], numbers[1]},
                       .origin = {numbers[2], numbers[3]},
                       .size = {numbers[4], numbers[5]},
                       .max_offset = {numbers[6], numbers[7]}};
}

// All of them or none: an element placed by some of the containers around its frame could lie hidden by another.
std::vector<FrameScroller> read_frame_scrollers(json::View owner) {
  const json::Array* listed = owner[kFrameScrollersKey].array();
  if (!listed) return {};
  std::vector<FrameScroller> scrollers;
  for (const json::View entry : *listed) {
    auto scroller = read_frame_scroller(entry);
    if (!scroller) return {};
    scrollers.push_back(*std::move(scroller));
  }
  return scrollers;
}

// Falls back on where the frame is now, with the window where the page's scan left it, when its owner is not among the
// elements.
DiscoveryPoint find_discovery_point(const json::Array& elements, const FrameCapture& frame, Point resting_scroll) {
  const auto owner = std::ranges::find_if(elements, [&](json::View element) {
    const auto tag = element["tag"].string();
    return (tag == "iframe" || tag == "frame") && element["path"].string() == frame.frame_path;
  });
  const json::View element(owner == elements.end() ? nullptr : owner);
  const auto x = element["x"].number();
  const auto y = element["y"].number();
  if (!x || !y) {
    const PlaneMap content = frame.content_map.shifted(frame.offset - frame.content_map.origin);
    return {.content = content, .scroll_x = resting_scroll.x, .scroll_y = resting_scroll.y};
  }
  const json::Array* frames = element[kFramesKey].array();
  json::Object container;
  for (const std::string_view key : kContainerKeys) {
    if (const json::Value* value = element[key].get()) container[key] = *value;
  }
  const PlaneMap content =
      page_scan::read_content_map(element[kFrameContentKey]).value_or(frame.content_map).shifted({*x, *y});
  return {.content = content,
          .scroll_x = element["discoveryScrollX"].number(),
          .scroll_y = element["discoveryScrollY"].number(),
          .container = std::move(container),
          .scrollers = read_frame_scrollers(element),
          .frames = frames ? *frames : json::Array()};
}

void offset_point(json::Object& record, std::string_view x_key, std::string_view y_key, Point offset) {
  for (const auto& [key, delta] : {std::pair(x_key, offset.x), std::pair(y_key, offset.y)}) {
    const auto number = json::member(record, key).number();
    if (number && std::isfinite(*number + delta)) record[key] = *number + delta;
  }
}

std::optional<Point> point_in(const json::Object& record, std::string_view x_key, std::string_view y_key) {
  const auto x = json::member(record, x_key).number();
  const auto y = json::member(record, y_key).number();
  if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return std::nullopt;
  return Point{*x, *y};
}

void set_point(json::Object& record, std::string_view x_key, std::string_view y_key, Point point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
  record[x_key] = point.x;
  record[y_key] = point.y;
}

// The record's box goes to the bounds of its mapped corners, its hit point maps as a point, and the hit point's offset
// within the box follows. A frame's owner among them keeps its account of how it shows its own frame, in the terms of
// the page's viewport.
void map_record(json::Object& element, const PlaneMap& map) {
  const auto corner = point_in(element, "x", "y");
  const auto size = point_in(element, "width", "height");
  const auto hit = point_in(element, "hitX", "hitY");
  if (const json::Value* held = json::member(element, kFrameContentKey).get(); held && corner) {
    if (const auto content = page_scan::read_content_map(json::View(held))) {
      const PlaneMap in_page = map.after(content->shifted(*corner));
      const Point mapped_corner = size ? map.bounds_of({*corner, *size}).origin : map.apply(*corner);
      element[kFrameContentKey] = page_scan::content_map_record(in_page.shifted(Point{} - mapped_corner));
    }
  }
  // Where a record gives one coordinate alone, it is moved along that axis with the frame's content.
  if (corner && size) {
    const Bounds box = map.bounds_of({*corner, *size});
    set_point(element, "x", "y", box.origin);
    set_point(element, "width", "height", box.size);
  } else if (corner) {
    set_point(element, "x", "y", map.apply(*corner));
  } else {
    offset_point(element, "x", "y", map.origin);
  }
  if (hit) {
    set_point(element, "hitX", "hitY", map.apply(*hit));
  } else {
    offset_point(element, "hitX", "hitY", map.origin);
  }
  const auto placed = point_in(element, "x", "y");
  const auto placed_hit = point_in(element, "hitX", "hitY");
  if (placed && placed_hit && element.contains("hitOffsetX")) {
    set_point(element, "hitOffsetX", "hitOffsetY", *placed_hit - *placed);
  }
}

// The element's box and hit point move into the page's viewport, as the frame's owner showed the frame there. The
// frame's scan scrolled the frame, not the window: the scroll of the window, and of the container of the page around
// the frame, become those at which the page found the frame, and the frame's own are kept beside those of the frames
// around it.
void qualify_child_element_record(json::Object& element, std::string_view frame_path, const DiscoveryPoint& found) {
  if (const auto path = json::member(element, "path").string()) {
    element["path"] = page_scan::qualify_child_path(frame_path, *path);
  }
  map_record(element, found.content);

  json::Object in_frame{{"framePath", frame_path}};
  for (const std::string_view key : kFoundInFrameKeys) {
    if (element.contains(key)) in_frame[key] = json::take(element, key);
    element.erase(key);
  }
  json::Array frames = found.frames;
  frames.emplace_back(std::move(in_frame));
  // The same-origin frames within the frame that its scan scrolled follow it, named by their paths in the page.
  json::Value inner = json::take(element, kFramesKey);
  if (json::Array* scrolled = inner.if_array()) {
    for (json::Value& entry : *scrolled) {
      json::Object* named = entry.if_object();
      if (!named) continue;
      if (const auto path = json::member(*named, "framePath").string()) {
        (*named)["framePath"] = page_scan::qualify_child_path(frame_path, *path);
      }
      frames.emplace_back(std::move(entry));
    }
  }
  element[kFramesKey] = std::move(frames);
  json::set_if_present(element, "discoveryScrollX", found.scroll_x);
  json::set_if_present(element, "discoveryScrollY", found.scroll_y);
  for (const auto& [key, value] : found.container) element[key] = value;
  // What the frame's scan saw of the containers around a frame of its own is in that frame's coordinates, not the
  // page's.
  element.erase(kFrameScrollersKey);
}

// The offset of one axis of a container that shows the span [low, high] of its content, as it lies at `offset`, in its
// client area [start, start + extent], moved as little as it takes.
double offset_showing(double low, double high, double start, double extent, double offset) {
  if (low < start) return offset - (start - low);
  if (high > start + extent) return offset + std::min(high - (start + extent), low - start);
  return offset;
}

// Whether a container shows the point of the viewport, clear of its edge.
bool shows(const FrameScroller& scroller, Point at) {
  const Point start = scroller.origin + Point{kScrollerMarginPx, kScrollerMarginPx};
  const Point end = scroller.origin + scroller.size - Point{kScrollerMarginPx, kScrollerMarginPx};
  return at.x >= start.x && at.y >= start.y && at.x <= end.x && at.y <= end.y;
}

// A box of the viewport, and a point in it that must be shown.
struct Placed {
  Point hit;
  std::optional<Point> origin;
  std::optional<Point> size;
};

// The offsets of the containers around a frame, nearest first, that show what is placed, each moved as little as it
// takes from where it was: the whole box where it fits, and otherwise the hit point. Each container moves all that
// lies within it, the containers nearer the frame too. None where the containers do not scroll that far.
std::optional<std::vector<Point>> offsets_showing(const Placed& placed, const std::vector<FrameScroller>& scrollers) {
  const auto axis = [&](double at, std::optional<double> box_start, std::optional<double> box_extent, double begin,
                        double span, double offset, double max_offset) {
    const bool fits =
        box_start && box_extent && *box_extent <= span && at >= *box_start && at <= *box_start + *box_extent;
    const double low = fits ? *box_start : at;
    const double high = fits ? *box_start + *box_extent : at;
    // Whole pixels, rounded away from where the container was, so that the rounding does not leave the span short of
    // what it is to show.
    const double to = offset_showing(low, high, begin, span, offset);
    return std::clamp(to > offset ? std::ceil(to) : std::floor(to), 0.0, max_offset);
  };
  const auto along = [](std::optional<Point> point, double Point::* member) {
    return point ? std::optional((*point).*member) : std::nullopt;
  };
  std::vector<Point> offsets;
  Point moved{};
  for (const FrameScroller& scroller : scrollers) {
    const Point start = scroller.origin + Point{kScrollerMarginPx, kScrollerMarginPx};
    const Point extent = scroller.size - Point{kScrollerMarginPx, kScrollerMarginPx} * 2;
    if (extent.x <= 0 || extent.y <= 0) return std::nullopt;
    const Point at = placed.hit - moved;
    const std::optional<Point> box = placed.origin ? std::optional(*placed.origin - moved) : std::nullopt;
    const Point to{axis(at.x, along(box, &Point::x), along(placed.size, &Point::x), start.x, extent.x,
                        scroller.offset.x, scroller.max_offset.x),
                   axis(at.y, along(box, &Point::y), along(placed.size, &Point::y), start.y, extent.y,
                        scroller.offset.y, scroller.max_offset.y)};
    moved = moved + (to - scroller.offset);
    if (!shows(scroller, placed.hit - moved)) return std::nullopt;
    offsets.push_back(to);
  }
  return offsets;
}

// The record names the nearest container with its offsets, and those around it, outermost first.
void name_containers(json::Object& element, const std::vector<FrameScroller>& scrollers,
                     const std::vector<Point>& offsets) {
  const auto named = [](const FrameScroller& scroller, Point offset) {
    return json::Object{{"discoveryContainerSelector", scroller.selector},
                        {"discoveryContainerScrollTop", offset.y},
                        {"discoveryContainerScrollLeft", offset.x}};
  };
  for (auto& [key, value] : named(scrollers.front(), offsets.front())) element[key] = std::move(value);
  element.erase(kOuterContainersKey);
  if (scrollers.size() == 1) return;
  json::Array outer;
  for (std::size_t index = scrollers.size() - 1; index > 0; --index) {
    outer.emplace_back(named(scrollers[index], offsets[index]));
  }
  element[kOuterContainersKey] = std::move(outer);
}

// The containers of the page clip the frame, each to what it shows at the offsets where the page came across the
// frame. An element whose hit point they did not all show there is placed at offsets of them that show it, where they
// scroll that far.
void move_into_scrollers(json::Object& element, const std::vector<FrameScroller>& scrollers) {
  const auto hit_x = json::member(element, "hitX").number();
  const auto hit_y = json::member(element, "hitY").number();
  if (!hit_x || !hit_y || scrollers.empty()) return;
  const Point hit{*hit_x, *hit_y};
  if (std::ranges::all_of(scrollers, [&](const FrameScroller& scroller) { return shows(scroller, hit); })) return;

  const auto x = json::member(element, "x").number();
  const auto y = json::member(element, "y").number();
  const auto width = json::member(element, "width").number();
  const auto height = json::member(element, "height").number();
  const bool has_box = x && y && width && height;
  const Placed placed{.hit = hit,
                      .origin = has_box ? std::optional(Point{*x, *y}) : std::nullopt,
                      .size = has_box ? std::optional(Point{*width, *height}) : std::nullopt};
  const auto offsets = offsets_showing(placed, scrollers);
  if (!offsets) return;
  Point moved{};
  for (std::size_t index = 0; index < scrollers.size(); ++index)
    moved = moved + ((*offsets)[index] - scrollers[index].offset);
  offset_point(element, "x", "y", Point{} - moved);
  offset_point(element, "hitX", "hitY", Point{} - moved);
  name_containers(element, scrollers, *offsets);
}

// A frame's own scan looks at all of the frame, of which the window may have shown only a part where the page's scan
// came across the frame, as of a tall frame at the foot of the window. An element whose hit point the window did not
// show there is placed as the first position of the page's scan that shows the point did, if one does.
void move_into_view(json::Object& element, const page_scan::ScanView& page) {
  const auto hit_x = json::member(element, "hitX").number();
  const auto hit_y = json::member(element, "hitY").number();
  const auto scroll_x = json::member(element, "discoveryScrollX").number();
  const auto scroll_y = json::member(element, "discoveryScrollY").number();
  if (!hit_x || !hit_y || !scroll_x || !scroll_y) return;
  const Point hit{*hit_x, *hit_y};
  const Point found_at{*scroll_x, *scroll_y};
  const auto shows = [&](Point scroll) {
    const Point at = hit + found_at - scroll;
    return at.x >= 0 && at.y >= 0 && at.x < page.size.x && at.y < page.size.y;
  };
  if (shows(found_at)) return;
  const auto shown = std::ranges::find_if(page.scrolls, shows);
  if (shown == page.scrolls.end()) return;
  offset_point(element, "x", "y", found_at - *shown);
  offset_point(element, "hitX", "hitY", found_at - *shown);
  element["discoveryScrollX"] = shown->x;
  element["discoveryScrollY"] = shown->y;
}

// The offset at which the record places the container named `selector`, where it names it.
std::optional<Point> recorded_offset(const json::Object& record, std::string_view selector) {
  const auto offset_in = [&](const json::Object& named) -> std::optional<Point> {
    if (json::member(named, "discoveryContainerSelector").string() != selector) return std::nullopt;
    return Point{json::member(named, "discoveryContainerScrollLeft").number().value_or(0),
                 json::member(named, "discoveryContainerScrollTop").number().value_or(0)};
  };
  if (const auto offset = offset_in(record)) return offset;
  const json::Array* outer = json::member(record, kOuterContainersKey).array();
  if (!outer) return std::nullopt;
  for (const json::Value& named : *outer) {
    if (const json::Object* object = named.if_object()) {
      if (const auto offset = offset_in(*object)) return offset;
    }
  }
  return std::nullopt;
}

// The containers of the page around a frame show the frames within it too. A frame's owner in them is given those
// containers as the record places the owner: at the record's offsets, with the window scrolled as the record says. A
// container moves with those around it, as far as they were scrolled from where it was measured.
void pass_on_scrollers(json::Object& owner, const std::vector<FrameScroller>& scrollers, const DiscoveryPoint& found) {
  const auto tag = json::member(owner, "tag").string();
  if (tag != "iframe" && tag != "frame") return;
  const auto number_or = [&](std::string_view key, double fallback) {
    return json::member(owner, key).number().value_or(fallback);
  };
  const Point window_shift{found.scroll_x.value_or(0) - number_or("discoveryScrollX", found.scroll_x.value_or(0)),
                           found.scroll_y.value_or(0) - number_or("discoveryScrollY", found.scroll_y.value_or(0))};
  std::vector<Point> offsets;
  for (const FrameScroller& scroller : scrollers)
    offsets.push_back(recorded_offset(owner, scroller.selector).value_or(scroller.offset));
  std::vector<Point> origins(scrollers.size());
  Point outer_moved{};
  for (std::size_t index = scrollers.size(); index-- > 0;) {
    origins[index] = scrollers[index].origin + window_shift - outer_moved;
    outer_moved = outer_moved + (offsets[index] - scrollers[index].offset);
  }
  json::Array passed;
  for (std::size_t index = 0; index < scrollers.size(); ++index) {
    const FrameScroller& scroller = scrollers[index];
    const Point origin = origins[index];
    const Point offset = offsets[index];
    passed.emplace_back(json::Object{{"selector", scroller.selector},
                                     {"scrollLeft", offset.x},
                                     {"scrollTop", offset.y},
                                     {"x", origin.x},
                                     {"y", origin.y},
                                     {"width", scroller.size.x},
                                     {"height", scroller.size.y},
                                     {"maxScrollLeft", scroller.max_offset.x},
                                     {"maxScrollTop", scroller.max_offset.y}});
  }
  owner[kFrameScrollersKey] = std::move(passed);
}

void adopt_findings(TargetScanResult& page, FrameCapture& frame, const DiscoveryPoint& found) {
  for (json::Value& element : frame.scan.elements) {
    if (json::Object* record = element.if_object()) {
      qualify_child_element_record(*record, frame.frame_path, found);
      move_into_scrollers(*record, found.scrollers);
      move_into_view(*record, page.view);
      if (!found.scrollers.empty()) pass_on_scrollers(*record, found.scrollers, found);
    }
    page.elements.push_back(std::move(element));
  }
}

// Adds to `transport` exactly the frames that it merges.
SnapshotResult<Snapshot> merge_frames(Snapshot own, TargetScanResult& page, std::vector<FrameCapture>& frames,
                                      SnapshotTransportStats& transport) {
  if (frames.empty()) return own;
  MergedSnapshot merged(own);
  bool has_changed = false;
  for (FrameCapture& frame : frames) {
    const auto payload = page_scan::decode_scan_payload(std::move(frame.scan.finalize_answer));
    if (!payload && payload.error().is_over_budget()) return fail(payload.error());
    const DiscoveryPoint found = find_discovery_point(page.elements, frame, page.view.resting);
    if (!payload || !merged.merge_frame(payload->snapshot, frame.frame_path, found.content)) continue;

    TRY(page_scan::check_decoded_size(merged.size_in_bytes()));
    has_changed = true;
    transport.add(*payload);
    adopt_findings(page, frame, found);
  }
  if (!has_changed) return own;
  return page_scan::check_snapshot_text(merged.text());
}

void record_frame_coverage(json::Object& signals, const FrameScanReport& report, std::uint64_t captured,
                           std::optional<std::uint64_t> dropped) {
  const bool coverage_known = report.coverage_complete && dropped == 0;
  json::Object record{{"owner", kFrameCaptureOwner},     {"freshCapture", true},
                      {"coverageKnown", coverage_known}, {"observedFrameCount", report.observed_frame_count},
                      {"capturedFrameCount", captured},  {"detachedFrameCount", report.detached_frame_count}};
  json::set_if_present(record, "droppedFrameCount", dropped);
  json::set_if_present(record, "reason", report.stop_reason);
  signals["oopifCapture"] = std::move(record);
  if (!coverage_known) page_scan::mark_coverage_unknown(signals);
}

// What a record says of where the page stood when the scan found its element: the window's scroll, the containers'
// offsets and the frames' scrolls.
constexpr std::array<std::string_view, 7> kFoundWhereKeys = {"discoveryScrollX",
                                                             "discoveryScrollY",
                                                             "discoveryContainerSelector",
                                                             "discoveryContainerScrollTop",
                                                             "discoveryContainerScrollLeft",
                                                             kOuterContainersKey,
                                                             kFramesKey};

// A record's path with where the page stood when its element was found there. A list that the window virtualises
// shows other rows at one path as the window scrolls, so a path names one element only together with that.
std::string found_where(std::string_view path, const json::Object& element) {
  json::Object where;
  for (const std::string_view key : kFoundWhereKeys) {
    if (const json::Value* value = element.if_contains(key)) where[key] = *value;
  }
  return std::string(path).append(1, '\n').append(json::to_string(json::Value(std::move(where))));
}

// Whether the elements have exactly the paths that the snapshot lists, no two of them at one path found with the page
// standing alike.
bool paths_agree(const json::Array& elements, const Snapshot& snapshot) {
  boost::unordered_flat_set<std::string_view, base::StringHash> unlisted(elements.size());
  boost::unordered_flat_set<std::string, base::StringHash> found(elements.size());
  for (const json::View element : elements) {
    const auto path = element["path"].non_empty_string();
    if (!path || !found.insert(found_where(*path, *element.object())).second) return false;
    unlisted.insert(*path);
  }
  const auto cross_off = [&](const json::RawMember& path) { return unlisted.erase(json::unescape(path.name)) == 1; };
  return std::ranges::all_of(snapshot.paths, cross_off) && unlisted.empty();
}

std::optional<std::string> page_context_block(const TargetScanResult& page) {
  std::string block(page.started_scrolled ? kMoreAboveHint : "");
  if (page.scroll_incomplete) block.append(block.empty() ? "" : "\n").append(kMoreBelowHint);
  return block.empty() ? std::nullopt : std::optional(block);
}

}  // namespace

SnapshotResult<PageCapture> assemble_capture(TargetScanResult page, std::optional<FrameScanReport> frames) {
  DecodedScanPayload payload = TRY(page_scan::decode_scan_payload(std::move(page.finalize_answer)));
  SnapshotTransportStats transport;
  transport.add(payload);

  Snapshot snapshot = std::move(payload.snapshot);
  if (frames) {
    snapshot = TRY(merge_frames(std::move(snapshot), page, frames->frames, transport));
    const std::uint64_t captured = transport.realms - 1;
    record_frame_coverage(page.host_record, *frames, captured, frames->frames.size() - captured);
  } else {
    record_frame_coverage(page.host_record, {.stop_reason = "bridge-error", .coverage_complete = false}, 0,
                          std::nullopt);
  }
  for (json::Value& element : page.elements) {
    if (json::Object* record = element.if_object()) {
      record->erase(kFrameScrollersKey);
      record->erase(kFrameContentKey);
    }
  }
  page.host_record["snapshotTransport"] = transport.record(snapshot);
  if (!paths_agree(page.elements, snapshot)) return fail(page_bridge::UnifiedCaptureError::inconsistent_scan());

  return PageCapture{.url = std::move(page.url),
                     .elements = std::move(page.elements),
                     .snapshot = std::move(snapshot.text),
                     .page_context_block = page_context_block(page),
                     .signals = std::move(page.host_record)};
}

}  // namespace galvertine::perception
