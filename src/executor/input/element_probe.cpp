#include "executor/input/element_probe.h"

#include <array>

#include "actions/execution_target.h"
#include "executor/embedded_scripts.h"
#include "executor/page/element_box.h"

namespace galvertine::executor {
namespace {

constexpr double kEdgeInsetPx = 5;

// The corners, then the middles of the edges.
std::array<Point, 8> rect_probe_points(const BoundingBox& box) {
  const auto [left, top] = box.origin() + Point{kEdgeInsetPx, kEdgeInsetPx};
  const auto [right, bottom] = box.origin() + box.size() - Point{kEdgeInsetPx, kEdgeInsetPx};
  const Point centre = box.at(kCentreFraction);
  return {{{left, top},
           {right, top},
           {left, bottom},
           {right, bottom},  //
           {centre.x, top},
           {centre.x, bottom},
           {left, centre.y},
           {right, centre.y}}};
}

template <class Answer>
ExecutorTask<Answer> read_point(ExecutionContext& context, const BridgeReference& element, std::string_view script,
                                json::Object input) {
  return read_script<Answer>(context, element, script, {std::move(input)}, actions::read_execution_point);
}

ExecutorTask<std::optional<std::string>> hit_test(ExecutionContext& context, const BridgeReference& target,
                                                  std::string_view script, json::Object input) {
  return read_script<std::optional<std::string>>(context, target, script,
                                                 {with_container_symbol(context, std::move(input))});
}

}  // namespace

ExecutorTask<std::optional<std::string>> ElementProbe::blocker_at(Point point) {
  const FrameView frame = CO_TRY(co_await frame_view());
  std::optional<std::string> blocker =
      CO_TRY(co_await hit_test(context_, element_, js::kHitTest, {{"point", to_json(frame.in_frame(point))}}));
  if (blocker || !frame.framed) co_return blocker;
  // From inside, a frame cannot tell that it is covered or scrolled out of sight.
  const std::optional<double> frame_index =
      CO_TRY(co_await read_script<std::optional<double>>(context_, element_, js::kTopFrameIndex));
  co_return co_await hit_test(context_, context_.page, js::kFrameHitTest,
                              {{"point", to_json(point)}, {"frameIndex", json::value_or_null(frame_index)}});
}

ExecutorTask<std::optional<std::string>> ElementProbe::disabled_control_at(Point point) {
  const FrameView frame = CO_TRY(co_await frame_view());
  co_return co_await hit_test(context_, element_, js::kDisabledControl, {{"point", to_json(frame.in_frame(point))}});
}

ExecutorTask<Point> ElementProbe::click_point(BoundingBox box) {
  const FrameView frame = CO_TRY(co_await frame_view());
  const BoundingBox in_frame = frame.in_frame(box);
  const json::Object box_in_frame = {
      {"x", in_frame.x}, {"y", in_frame.y}, {"width", in_frame.width}, {"height", in_frame.height}};
  const Point point = CO_TRY(co_await read_point<Point>(context_, element_, js::kClickPoint,
                                                        with_container_symbol(context_, {{"box", box_in_frame}})));
  co_return frame.in_page(point);
}

ExecutorTask<std::optional<Point>> ElementProbe::interactive_descendant_near(Point point) {
  const FrameView frame = CO_TRY(co_await frame_view());
  const std::optional<Point> centre = CO_TRY(co_await read_point<std::optional<Point>>(
      context_, element_, js::kInteractiveDescendant, to_json(frame.in_frame(point))));
  co_return centre ? std::optional(frame.in_page(*centre)) : std::nullopt;
}

ExecutorTask<std::vector<Point>> ElementProbe::open_menu_route(Point from) {
  const FrameView frame = CO_TRY(co_await frame_view());
  std::vector<Point> route = CO_TRY(co_await read_point<std::vector<Point>>(
      context_, element_, js::kOpenMenuWaypoint,
      with_container_symbol(context_, {{"from", to_json(frame.in_frame(from))}})));
  for (Point& point : route) point = frame.in_page(point);
  co_return route;
}

ExecutorTask<> ElementProbe::keep_link_in_tab(Point point) {
  const FrameView frame = CO_TRY(co_await frame_view());
  co_return co_await run_script(context_, element_, js::kKeepLinkInTab,
                                {with_container_symbol(context_, {{"point", to_json(frame.in_frame(point))}})});
}

ExecutorTask<Point> ElementProbe::drag_start(Point preferred, BoundingBox box) {
  const FrameView frame = CO_TRY(co_await frame_view());
  const auto in_frame = [&frame](Point point) { return to_json(frame.in_frame(point)); };
  const json::Object input = {{"start", in_frame(preferred)},
                              {"alternatives", json::array_of(rect_probe_points(box), in_frame)}};
  const Point start = CO_TRY(co_await read_point<Point>(context_, element_, js::kDragStart, input));
  co_return frame.in_page(start);
}

ExecutorTask<std::optional<OwnedReference>> ElementProbe::own_frame() {
  const FrameView frame = CO_TRY(co_await frame_view());
  if (!frame.framed) co_return std::nullopt;
  std::optional<OwnedReference> owner = CO_TRY(co_await call_for_object(context_, element_, "ownerFrame", {}));
  if (!owner) co_return fail(ExecutorError::message("the target's frame is gone"));
  co_return std::move(owner);
}

BoundingBox ElementProbe::FrameView::in_frame(const BoundingBox& box) const {
  const Point corner = in_frame(box.origin());
  if (into_frame.is_translation()) return {.x = corner.x, .y = corner.y, .width = box.width, .height = box.height};
  const base::Bounds bounds = into_frame.bounds_of({box.origin(), box.size()});
  return {.x = bounds.origin.x, .y = bounds.origin.y, .width = bounds.size.x, .height = bounds.size.y};
}

ExecutorTask<ElementProbe::FrameView> ElementProbe::frame_view() {
  const std::optional<base::PlaneMap> map = CO_TRY(co_await read_frame_map(context_, element_, document_));
  if (!map) co_return FrameView{};
  std::optional<base::PlaneMap> back = map->inverse();
  // A frame flattened to a line shows nothing that a point could reach.
  if (!back) co_return fail(ExecutorError::message("Element has no bounding box: its frame is shown flattened"));
  co_return FrameView{.into_page = *map, .into_frame = *back, .framed = true};
}

}  // namespace galvertine::executor
