/*
 * Lists the frames of a page, works out where they lie and scans those that an origin boundary
 * separates from their parents. A frame is first located in its parent's document; the paths are
 * then joined from the main frame downwards, so locating is finished before scanning starts. The
 * scans run one after another and draw on one settle budget and one allowance of elements. A time
 * bound covers locating and scanning together, while the frame references are obtained before it
 * starts and released after it ends.
 */
#include "page_scan/frames/frame_scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "async/timer.h"
#include "base/numbers.h"
#include "base/time.h"
#include "browser_assets/page_scripts.h"
#include "json/view.h"
#include "page_scan/frames/frame_paths.h"
#include "protocol/bridge.h"

namespace galvertine::page_scan {
namespace {

using page_bridge::PageCaptureError;
using page_bridge::PageHandleBridge;
using page_bridge::PageTask;
using protocol::bridge_call;
using protocol::bridge_evaluate;
using protocol::BridgeReference;
using protocol::BridgeReply;

// What locating the frames may take on top of the settle budget, and the bound on both together.
constexpr std::uint64_t kWalkAllowanceMs = 5000;
constexpr std::uint64_t kMaxFrameScanMs = 15'000;
// `window.frameElement` is null where the embedding document has another origin, so a true answer
// marks a frame that its parent's scan can't look into.
constexpr std::string_view kBoundaryProbe = "() => window.frameElement === null";

struct FrameTree {
  std::string main_frame_id;
  std::vector<BridgeReference> children;
};

struct FrameLocation {
  BridgeReference frame;
  std::string parent_id;
  // Of the owner element: at first in the parent's document, then in the top document.
  std::string path;
  // Of the frame's content in the page's viewport, and as the owner element's box shows it.
  base::Point offset;
  base::PlaneMap content_map;
  bool crosses_boundary = false;
};

// Both leave the coverage incomplete, but only Lost counts as a detached frame. Skipped is for a
// frame whose owner answered and yet can't be placed.
enum class Unlocated { Lost, Skipped };

template <class T>
using LocateTask = Task<Result<T, Unlocated>>;

// The least of three: budget plus allowance, the fixed cap and the time to the deadline. A budget
// of 2000 ms gives 7000 ms, the initial 10000 ms just reaches the cap of 15000 ms, and a deadline
// 3000 ms away lowers either to 3000 ms. A deadline that has passed gives zero, on which the
// caller does not start.
base::Duration frame_scan_timeout(const ScanOptions& options) {
  std::uint64_t bound_ms = std::min(base::saturating_add(options.settle_budget_ms, kWalkAllowanceMs), kMaxFrameScanMs);
  if (const auto deadline = options.deadline_epoch_ms) {
    bound_ms = std::min(bound_ms, base::saturating_sub(*deadline, base::unix_millis()));
  }
  return base::from_millis(bound_ms);
}

PageTask<FrameTree> list_frames(const PageHandleBridge& page, protocol::ReleaseList& held) {
  const BridgeReply main_reply =
      CO_TRY(co_await protocol::bridge_call_for_objects(page.peer(), page.page(), "mainFrame"));
  const auto main_frame = held.add_if_reference(main_reply.value);
  if (!main_frame) co_return fail(PageCaptureError::unexpected_answer("Page.mainFrame() result"));

  const BridgeReply frames = CO_TRY(co_await protocol::bridge_call_for_objects(page.peer(), page.page(), "frames"));
  if (!frames.value.view().array()) co_return fail(PageCaptureError::unexpected_answer("Page.frames() result"));
  FrameTree tree{.main_frame_id = main_frame->id};
  for (const json::View entry : frames.value.view().elements()) {
    const auto frame = protocol::as_reference(entry);
    if (!frame) co_return fail(PageCaptureError::unexpected_answer("Page.frames() entry"));
    held.add(*frame);
    // The main frame is told by its id, so the list holds what Page.frames() names besides it,
    // nested frames included.
    if (frame->id != main_frame->id) tree.children.push_back(*frame);
  }
  co_return tree;
}

LocateTask<protocol::OwnedReference> related_object(protocol::RpcPeer& peer, const BridgeReference& frame,
                                                    std::string_view method) {
  co_return map_error(co_await protocol::bridge_call_for_reference(peer, frame, method, {}, method),
                      [](const protocol::RpcError&) { return Unlocated::Lost; });
}

LocateTask<void> locate_owner(protocol::RpcPeer& peer, FrameLocation& location) {
  protocol::OwnedReference owner = CO_TRY(co_await related_object(peer, location.frame, "frameElement"));
  const auto located = co_await bridge_evaluate(peer, owner, browser_assets::page_script_bundle().element_path_script);
  const auto box = co_await bridge_call(peer, owner, "boundingBox");
  // Released before the answers are judged, so that no early return below skips it. The location
  // does not depend on the release, hence the ignored result.
  co_await async::ignore_result(owner.release());
  if (!located || !box) co_return fail(Unlocated::Lost);

  const json::View answer(*located);
  // Through the hosts of the shadow roots that hold the owner, closed ones too, as the page's scan names what they
  // hold.
  const auto path = answer["path"].non_empty_string();
  // An owner that is not rendered has no box.
  const auto x = box->value.view()["x"].number();
  const auto y = box->value.view()["y"].number();
  // An owner that gives no map shows the frame in a way that it cannot tell: its elements would be placed untruly.
  const auto content_map = read_content_map(answer["contentMap"]);
  if (!path || !x || !y || !content_map) co_return fail(Unlocated::Skipped);
  location.path = *path;
  location.content_map = *content_map;
  // The map's origin counts from the corner of the owner's box: a box at (100, 50) with the origin
  // (2, 2) puts the content at (102, 52).
  location.offset = base::Point{*x, *y} + location.content_map.origin;
  co_return {};
}

LocateTask<FrameLocation> locate_frame(protocol::RpcPeer& peer, const BridgeReference& frame) {
  protocol::OwnedReference parent = CO_TRY(co_await related_object(peer, frame, "parentFrame"));
  FrameLocation location{.frame = frame, .parent_id = parent.get().id};
  // From the parent just the id is needed from here on, to match the frame with it, so the
  // reference can go at once.
  co_await async::ignore_result(parent.release());

  const auto probe = co_await bridge_evaluate(peer, frame, kBoundaryProbe);
  if (!probe || !probe->is_bool()) co_return fail(Unlocated::Lost);
  location.crosses_boundary = probe->get_bool();
  CO_TRY(co_await locate_owner(peer, location));
  co_return location;
}

// The frames whose chain of parents reaches the main frame, level by level, with their paths in the top document.
std::vector<FrameLocation> dedupe_frame_paths(const std::string& main_frame_id, std::vector<FrameLocation> pending) {
  std::vector<FrameLocation> placed;
  const auto place_children = [&](const std::string& parent_id, const std::string& parent_path) {
    const auto children = std::ranges::stable_partition(
        pending, [&](const FrameLocation& frame) { return frame.parent_id != parent_id; });
    for (FrameLocation& child : children) {
      // A child of the main frame comes with an empty parent path and keeps its own, which is
      // already that in the top document.
      if (!parent_path.empty()) child.path = qualify_child_path(parent_path, child.path);
      placed.push_back(std::move(child));
    }
    pending.erase(children.begin(), children.end());
  };
  place_children(main_frame_id, "");
  // `placed` serves as the queue: the loop also reaches the frames that it adds itself. With A in
  // the main frame and B in A, the call above places A, and the turn for A places B. A frame whose
  // parent could not be located stays in `pending` and is dropped, since its path can't be told.
  for (std::size_t index = 0; index < placed.size(); ++index) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): `placed` grows during the call.
    const FrameLocation parent = placed[index];
    place_children(parent.frame.id, parent.path);
  }
  return placed;
}

Task<std::vector<FrameLocation>> find_targets(protocol::RpcPeer& peer, const FrameTree& tree, FrameScanReport& report) {
  std::vector<FrameLocation> located;
  for (const BridgeReference& frame : tree.children) {
    auto location = co_await locate_frame(peer, frame);
    if (location) {
      located.push_back(*std::move(location));
    } else if (location.error() == Unlocated::Lost) {
      ++report.detached_frame_count;
    }
  }
  std::vector<FrameLocation> targets = dedupe_frame_paths(tree.main_frame_id, std::move(located));
  report.observed_frame_count = tree.children.size();
  // Compared before the filter below, so that frames left to their parent's scan still count as
  // found. If one of four children is lost, at most three targets stand against four and the
  // coverage is incomplete.
  report.coverage_complete = targets.size() == tree.children.size();
  // Same-origin frames had to stay until now, because the paths of the frames inside them are
  // built on theirs.
  std::erase_if(targets, [](const FrameLocation& frame) { return !frame.crosses_boundary; });
  co_return targets;
}

Task<FrameScanReport> walk_and_scan(const PageHandleBridge& page, const ScanOptions& shared, const FrameTree& tree) {
  FrameScanReport report;
  std::vector<FrameLocation> targets = co_await find_targets(page.peer(), tree, report);

  // Taken after the frames are located, so the time that took is not charged to the settle budget.
  const base::Instant start = base::now();
  ScanOptions options = shared;
  options.skip_extended_settle = true;
  for (FrameLocation& target : targets) {
    const std::uint64_t settle_ms =
        base::saturating_sub(shared.settle_budget_ms, base::to_millis(base::elapsed_since(start)));
    // With the settle budget spent, the remaining frames are still scanned, on 1 ms and without
    // settling at each position. Running out of elements ends the loop instead.
    if (settle_ms == 0 || options.max_nodes == 0) report.coverage_complete = false;
    if (options.max_nodes == 0) break;
    options.settle_budget_ms = std::max<std::uint64_t>(settle_ms, 1);
    if (settle_ms == 0) options.settle_each_position = false;

    const page_bridge::FrameHandleBridge frame(page, target.frame, target.offset);
    auto scan = co_await scan_target(frame, options);
    if (!scan) {
      report.coverage_complete = false;
      continue;
    }
    if (json::member(scan->host_record, "deadlineReached").is_true()) report.coverage_complete = false;
    // Of 5000 elements, a frame with 1800 leaves 3200 for the next; a failed scan takes none.
    options.spend_nodes(scan->elements.size());
    report.frames.push_back({std::move(target.path), *std::move(scan), target.offset, target.content_map});
  }
  co_return report;
}

Task<FrameScanReport> scan_within_bound(const PageHandleBridge& page, const ScanOptions& options,
                                        const FrameTree& tree) {
  const base::Duration bound = frame_scan_timeout(options);
  if (bound == 0ms) co_return FrameScanReport{.stop_reason = "operation-deadline", .coverage_complete = false};
  auto report = co_await async::with_timeout(bound, walk_and_scan(page, options, tree));
  if (!report) co_return FrameScanReport{.stop_reason = "capture-timeout", .coverage_complete = false};
  co_return *std::move(report);
}

}  // namespace

std::optional<base::PlaneMap> read_content_map(json::View map) {
  std::array<double, 8> numbers{};
  const std::array<json::View, 8> fields = {
      map["x"],          map["y"],          map["xAxis"]["x"],       map["xAxis"]["y"],
      map["yAxis"]["x"], map["yAxis"]["y"], map["perspective"]["x"], map["perspective"]["y"]};
  for (std::size_t index = 0; index < fields.size(); ++index) {
    // A map without perspective may leave it out.
    const bool is_perspective = index >= 6;
    // The two numbers left unread stay zero. A perspective that is there but lacks one of them
    // fails the whole map.
    if (is_perspective && !map["perspective"].get()) break;
    const auto number = fields[index].number();
    if (!number || !std::isfinite(*number)) return std::nullopt;
    numbers[index] = *number;
  }
  return base::PlaneMap{.origin = {numbers[0], numbers[1]},
                        .x_axis = {numbers[2], numbers[3]},
                        .y_axis = {numbers[4], numbers[5]},
                        .perspective = {numbers[6], numbers[7]}};
}

json::Object content_map_record(const base::PlaneMap& map) {
  const auto point = [](base::Point value) { return json::Object{{"x", value.x}, {"y", value.y}}; };
  return {{"x", map.origin.x},
          {"y", map.origin.y},
          {"xAxis", point(map.x_axis)},
          {"yAxis", point(map.y_axis)},
          {"perspective", point(map.perspective)}};
}

PageTask<FrameScanReport> scan_page_frames(const PageHandleBridge& page, const ScanOptions& options) {
  protocol::ReleaseList frames(page.peer());
  const FrameTree tree = CO_TRY(co_await list_frames(page, frames));
  FrameScanReport report = co_await scan_within_bound(page, options, tree);
  // Comes last, because locating and scanning work through these references. An error in releasing
  // them is returned in place of the report.
  CO_TRY(co_await frames.release());
  co_return report;
}

}  // namespace galvertine::page_scan
