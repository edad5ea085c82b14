#include "page_settle/boundary/probe_capture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "async/combine.h"
#include "async/pool.h"
#include "base/memory.h"
#include "base/text.h"
#include "page_settle/boundary/probe_session.h"
#include "page_settle/digest/listeners.h"
#include "page_settle/digest/snapshot_document.h"

namespace galvertine::page_settle {
namespace {

template <class T>
using Step = Task<Result<T, ProbeFailure>>;

constexpr std::array<std::string_view, 2> kListenerTargets = {"document", "window"};

// The id of the remote object that an expression yields.
Task<std::optional<std::string>> evaluate_object(ProbeSession& session, std::string_view expression) {
  const auto answer = co_await session.send("Runtime.evaluate",
                                            {{"expression", expression}, {"returnByValue", false}, {"silent", true}});
  co_return answer ? json::View(*answer)["result"]["objectId"].owned_string() : std::nullopt;
}

Task<bool> release_probe_objects(ProbeSession& session, std::span<const std::string> object_ids) {
  for (const std::string& id : object_ids) {
    if (!co_await session.send("Runtime.releaseObject", {{"objectId", id}})) co_return false;
  }
  co_return true;
}

// Remote objects that a failure leaves unreleased go with the session.
Step<std::vector<EventListenerRecord>> collect_listeners(ProbeSession& session) {
  std::vector<std::string> object_ids;
  for (const std::string_view target : kListenerTargets) {
    auto id = co_await evaluate_object(session, target);
    if (!id) break;
    object_ids.push_back(*std::move(id));
  }

  bool complete = object_ids.size() == kListenerTargets.size();
  std::vector<EventListenerRecord> records;
  for (std::size_t index = 0; complete && index < object_ids.size(); ++index) {
    auto answer = co_await session.send("DOMDebugger.getEventListeners",
                                        {{"objectId", object_ids[index]}, {"depth", -1}, {"pierce", true}});
    complete = answer.has_value();
    if (!complete) break;
    auto batch = co_await session.compute([listeners = *std::move(answer), target = kListenerTargets[index]] {
      return parse_event_listeners(listeners, target);
    });
    if (!batch || !*batch) co_return fail(ProbeFailure::Listener);
    std::ranges::move(**batch, std::back_inserter(records));
    complete = records.size() <= kMaxListeners;
  }

  const bool released = co_await release_probe_objects(session, object_ids);
  if (!complete || !released) co_return fail(ProbeFailure::Listener);
  co_return records;
}

Step<ListenerDigest> capture_listeners(ProbeSession& session) {
  auto collected = CO_TRY(co_await collect_listeners(session));
  auto digest = co_await session.compute(
      [records = std::move(collected)]() mutable { return digest_listeners(std::move(records)); });
  if (!digest) co_return fail(ProbeFailure::Listener);
  co_return *std::move(digest);
}

// The large answers are read as the frame reader parses them, and built whole only where it could not.
struct SnapshotAnswer {
  std::shared_ptr<SnapshotReading> reading;
  json::Value built;
};

Step<SnapshotAnswer> request_dom_snapshot(ProbeSession& session) {
  auto reading = std::make_shared<SnapshotReading>();
  auto answer = co_await session.send(
      "DOMSnapshot.captureSnapshot",
      {{"computedStyles", json::array_of(kComputedStyles)}, {"includePaintOrder", true}, {"includeDOMRects", true}},
      protocol::ExpectedAnswer(reading));
  if (!answer) co_return fail(ProbeFailure::DomSnapshotCommand);
  co_return SnapshotAnswer{std::move(reading), *std::move(answer)};
}

// The documents' nodes and their layouts are read at once, each on a thread of its own. The last job keeps the reading
// alone, so that a check that fails frees it off the loop.
Step<std::shared_ptr<const CheckedSnapshot>> check_snapshot(ProbeSession& session, SnapshotAnswer answer,
                                                            KnownNodes known_nodes) {
  std::shared_ptr<SnapshotReading> reading = std::move(answer.reading);
  if (!reading->is_complete()) {
    const auto read = co_await session.compute([reading, built = std::move(answer.built)] {
      json::read_value(built, *reading);
      return true;
    });
    if (!read) co_return fail(ProbeFailure::SnapshotWorker);
  }
  auto [read_nodes, read_layouts] =
      co_await async::join(session.compute([reading] { return read_document_nodes(*reading); }),
                           session.compute([reading] { return read_document_layouts(*reading); }));
  if (!read_nodes || !read_layouts) co_return fail(ProbeFailure::SnapshotWorker);
  auto checked =
      co_await session.compute([reading = std::move(reading), nodes = *std::move(read_nodes),
                                layouts = *std::move(read_layouts), known = std::move(known_nodes)]() mutable {
        auto snapshot = check_dom_snapshot(std::move(reading), known, std::move(nodes), std::move(layouts));
        using Checked = Result<std::shared_ptr<const CheckedSnapshot>, ProbeFailure>;
        return snapshot ? Checked(std::make_shared<const CheckedSnapshot>(*std::move(snapshot)))
                        : Checked(fail(snapshot.error()));
      });
  if (!checked) co_return fail(ProbeFailure::SnapshotWorker);
  co_return *std::move(checked);
}

// The projection, and when it ended.
struct ProjectedDom {
  DomSnapshotProjection projection;
  base::Instant ended_at;
};

// The streams are hashed at once, each on a thread of its own.
Step<ProjectedDom> project_dom(ProbeSession& session, SnapshotAnswer answer, KnownNodes known_nodes) {
  std::shared_ptr<const CheckedSnapshot> snapshot =
      CO_TRY(co_await check_snapshot(session, std::move(answer), std::move(known_nodes)));
  std::vector<Task<std::optional<Digest>>> hashing;
  for (const SnapshotStream stream : kSnapshotStreams) {
    hashing.push_back(session.compute([snapshot, stream] { return hash_snapshot_stream(*snapshot, stream); }));
  }
  const std::vector<std::optional<Digest>> hashed = co_await async::join_all(std::move(hashing));
  SnapshotStreamDigests digests;
  for (std::size_t index = 0; index < hashed.size(); ++index) {
    if (!hashed[index]) co_return fail(ProbeFailure::SnapshotWorker);
    digests[index] = *hashed[index];
  }
  // The last job frees the answer's reading, which is too large to be freed on the loop, and then gives its pages back
  // to the system: the tree, which comes seconds later on a large page, would be read on top of the pages that the
  // allocator keeps of it. A pool job's captures are freed only after its caller is woken, so a release asked for by
  // the caller could run before the reading is freed, and leave it held until the capture ends.
  auto projection = co_await session.compute([snapshot = std::move(snapshot), digests]() mutable {
    auto projection = project_checked_snapshot(*snapshot, digests);
    snapshot.reset();
    base::return_free_memory();
    return projection;
  });
  if (!projection) co_return fail(ProbeFailure::SnapshotWorker);
  co_return ProjectedDom{*std::move(projection), base::now()};
}

struct Focus {
  BackendNodeId node;
  bool is_frame;
};

Step<Focus> capture_focus(ProbeSession& session) {
  const auto object_id = co_await evaluate_object(session, "document.activeElement");
  if (!object_id) co_return fail(ProbeFailure::Focus);
  const auto described = co_await session.send("DOM.describeNode", {{"objectId", *object_id}});
  const bool released = co_await release_probe_objects(session, {&*object_id, 1});
  if (!described || !released) co_return fail(ProbeFailure::Focus);

  const json::View node = json::View(*described)["node"];
  const auto id = node["backendNodeId"].int64();
  const auto name = node["nodeName"].string();
  if (!id || *id < 1 || !name) co_return fail(ProbeFailure::Focus);
  const std::string tag = base::to_ascii_lower(*name);
  co_return Focus{*id, tag == "frame" || tag == "iframe"};
}

struct AxAnswer {
  std::shared_ptr<AxReading> reading;
  json::Value built;
  base::Instant asked_at;
};

Step<AxAnswer> request_accessibility(ProbeSession& session) {
  const base::Instant asked_at = base::now();
  auto reading = std::make_shared<AxReading>();
  auto answer = co_await session.send("Accessibility.getFullAXTree", {}, protocol::ExpectedAnswer(reading));
  if (!answer) co_return fail(ProbeFailure::AccessibilityCommand);
  co_return AxAnswer{std::move(reading), *std::move(answer), asked_at};
}

// The two digests are hashed at once, each on a thread of its own, and the last job frees the reading.
Step<AxProjection> project_accessibility(ProbeSession& session, AxAnswer answer, NodeSet live_region_nodes) {
  auto checked = co_await session.compute(
      [reading = std::move(answer.reading), built = std::move(answer.built), live = std::move(live_region_nodes)] {
        if (!reading->is_complete()) json::read_value(built, *reading);
        auto tree = check_ax_tree(reading, live);
        return tree ? std::make_shared<const CheckedAxTree>(*std::move(tree)) : nullptr;
      });
  if (!checked || !*checked) co_return fail(ProbeFailure::AccessibilityProjection);
  std::shared_ptr<const CheckedAxTree> tree = *std::move(checked);
  auto hashing_structure = session.compute([tree] { return hash_ax_structure(*tree); });
  auto hashing_properties = session.compute([tree = std::move(tree)] { return hash_ax_properties(*tree); });
  auto [structure, properties] = co_await async::join(std::move(hashing_structure), std::move(hashing_properties));
  if (!structure || !properties) co_return fail(ProbeFailure::AccessibilityProjection);
  co_return AxProjection{*structure, *properties};
}

// Whether the kept tree could stand for this capture's, as far as can be told before the snapshot is projected.
bool may_reuse_tree(const CaptureInputs& inputs, const Focus& focus) {
  const auto& cached = inputs.cached_accessibility;
  return !focus.is_frame && cached && cached->key.boundary_counters == inputs.boundary_counters &&
         cached->key.focused_node == focus.node;
}

// What is read of the page beside the snapshot's projection: the focus, and the tree when the kept one cannot stand
// for it whatever the snapshot shows.
struct FocusAndTree {
  Focus focus;
  std::optional<Result<AxAnswer, ProbeFailure>> tree;
};

Step<FocusAndTree> read_beside_projection(ProbeSession& session, const CaptureInputs& inputs) {
  const Focus focus = CO_TRY(co_await capture_focus(session));
  if (may_reuse_tree(inputs, focus)) co_return FocusAndTree{focus, std::nullopt};
  co_return FocusAndTree{focus, co_await request_accessibility(session)};
}

// The figure is not kept: a renderer that can report it is alive and answering.
Step<void> check_task_duration(ProbeSession& session) {
  const auto answer = co_await session.send("Performance.getMetrics");
  if (!answer) co_return fail(ProbeFailure::PerformanceCommand);
  for (const json::View metric : json::View(*answer)["metrics"].elements()) {
    if (metric["name"].string() != "TaskDuration") continue;
    const auto seconds = metric["value"].number();
    if (seconds && std::isfinite(*seconds) && *seconds >= 0) co_return {};
    break;
  }
  co_return fail(ProbeFailure::PerformanceProjection);
}

Digest combine_capture_digest(std::string_view label, const Digest& dom_part, const Digest& ax_part) {
  return DigestStream(label).digest(dom_part).digest(ax_part).finish();
}

}  // namespace

Step<CapturedState> capture_probe_state(ProbeSession& session, CaptureInputs inputs) {
  ListenerDigest listeners = CO_TRY(co_await capture_listeners(session));
  KnownNodes known{std::move(listeners.listener_nodes), std::move(inputs.registry_animated_nodes)};
  SnapshotAnswer snapshot = CO_TRY(co_await request_dom_snapshot(session));
  // The focus does not depend on the snapshot's projection, nor does the tree when the kept one cannot stand for it:
  // both are asked for while the pool computes the projection. A failure of the projection is still the one reported.
  auto [projected, read] = co_await async::join(project_dom(session, std::move(snapshot), std::move(known)),
                                                read_beside_projection(session, inputs));
  ProjectedDom projected_dom = CO_TRY(std::move(projected));
  DomSnapshotProjection& dom = projected_dom.projection;
  FocusAndTree beside = CO_TRY(std::move(read));
  const Focus focus = beside.focus;

  AccessibilityCacheEntry accessibility{
      .key = {dom.content, inputs.boundary_counters, dom.live_region_nodes, focus.node}};
  const auto& cached = inputs.cached_accessibility;
  base::Duration accessibility_elapsed{};
  if (!beside.tree && !focus.is_frame && cached && cached->key == accessibility.key) {
    accessibility.projection = cached->projection;
  } else {
    AxAnswer answer = CO_TRY(beside.tree ? *std::move(beside.tree) : co_await request_accessibility(session));
    // What a capture that keeps the tree saves: the tree's time from its request, less what the projection hid of it.
    const base::Instant counted_from = std::max(answer.asked_at, projected_dom.ended_at);
    accessibility.projection =
        CO_TRY(co_await project_accessibility(session, std::move(answer), std::move(dom.live_region_nodes)));
    accessibility_elapsed = base::elapsed_since(counted_from);
  }
  CO_TRY(co_await check_task_duration(session));

  const AxProjection& ax = accessibility.projection;
  ProbeCapture capture{
      .dom_ax_digest = combine_capture_digest("dom+ax", dom.content.dom_digest, ax.ax_tree_digest),
      .css_digest = dom.content.css_digest,
      .layout_digest = dom.content.layout_digest,
      .viewport_digest = dom.viewport_digest,
      .property_ax_digest = combine_capture_digest("property+ax", dom.content.property_digest, ax.ax_properties_digest),
      .listener_digest = listeners.listener_digest,
      .animation_digest = dom.animation_digest,
      .animation = {std::move(dom.animated_nodes), inputs.animation_epoch},
  };
  co_return CapturedState{std::move(capture), focus.is_frame ? std::nullopt : std::optional(std::move(accessibility)),
                          accessibility_elapsed};
}

}  // namespace galvertine::page_settle
