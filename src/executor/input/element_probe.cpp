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

std::optional<Point> shifted(std::optional<Point> point, Point by) {
  return point ? std::optional(*point + by) : std::nullopt;
}

}  // namespace

ExecutorTask<std::optional<std::string>> ElementProbe::blocker_at(Point point) {
  const Point origin = CO_TRY(co_await frame_origin());
  std::optional<std::string> blocker =
      CO_TRY(co_await hit_test(context_, element_, js::kHitTest, {{"point", to_json(point - origin)}}));
  if (blocker || in_top_document_) co_return blocker;
  // From inside, a frame cannot tell that it is covered or scrolled out of sight.
  const std::optional<double> frame_index =
      CO_TRY(co_await read_script<std::optional<double>>(context_, element_, js::kTopFrameIndex));
  co_return co_await hit_test(context_, context_.page, js::kFrameHitTest,
                              {{"point", to_json(point)}, {"frameIndex", json::value_or_null(frame_index)}});
}

ExecutorTask<std::optional<std::string>> ElementProbe::disabled_control_at(Point point) {
  const Point origin = CO_TRY(co_await frame_origin());
  co_return co_await hit_test(context_, element_, js::kDisabledControl, {{"point", to_json(point - origin)}});
}

ExecutorTask<Point> ElementProbe::click_point(BoundingBox box) {
  const Point origin = CO_TRY(co_await frame_origin());
  const json::Object box_in_frame = {
      {"x", box.x - origin.x}, {"y", box.y - origin.y}, {"width", box.width}, {"height", box.height}};
  const Point point = CO_TRY(co_await read_point<Point>(context_, element_, js::kClickPoint,
                                                        with_container_symbol(context_, {{"box", box_in_frame}})));
  co_return point + origin;
}

ExecutorTask<std::optional<Point>> ElementProbe::interactive_descendant_near(Point point) {
  const Point origin = CO_TRY(co_await frame_origin());
  const std::optional<Point> centre = CO_TRY(co_await read_point<std::optional<Point>>(
      context_, element_, js::kInteractiveDescendant, to_json(point - origin)));
  co_return shifted(centre, origin);
}

ExecutorTask<std::vector<Point>> ElementProbe::open_menu_route(Point from) {
  const Point origin = CO_TRY(co_await frame_origin());
  std::vector<Point> route = CO_TRY(co_await read_point<std::vector<Point>>(
      context_, element_, js::kOpenMenuWaypoint, with_container_symbol(context_, {{"from", to_json(from - origin)}})));
  for (Point& point : route) point = point + origin;
  co_return route;
}

ExecutorTask<> ElementProbe::keep_link_in_tab(Point point) {
  const Point origin = CO_TRY(co_await frame_origin());
  co_return co_await run_script(context_, element_, js::kKeepLinkInTab,
                                {with_container_symbol(context_, {{"point", to_json(point - origin)}})});
}

ExecutorTask<Point> ElementProbe::drag_start(Point preferred, BoundingBox box) {
  const Point origin = CO_TRY(co_await frame_origin());
  const auto in_frame = [origin](Point point) { return to_json(point - origin); };
  const json::Object input = {{"start", in_frame(preferred)},
                              {"alternatives", json::array_of(rect_probe_points(box), in_frame)}};
  const Point start = CO_TRY(co_await read_point<Point>(context_, element_, js::kDragStart, input));
  co_return start + origin;
}

ExecutorTask<std::optional<OwnedReference>> ElementProbe::own_frame() {
  CO_TRY(co_await frame_origin());
  if (in_top_document_) co_return std::nullopt;
  std::optional<OwnedReference> frame = CO_TRY(co_await call_for_object(context_, element_, "ownerFrame", {}));
  if (!frame) co_return fail(ExecutorError::message("the target's frame is gone"));
  co_return std::move(frame);
}

ExecutorTask<Point> ElementProbe::frame_origin() {
  if (in_top_document_) co_return Point{};
  const std::optional<Point> origin = CO_TRY(co_await read_frame_origin(context_, element_));
  in_top_document_ = !origin;
  co_return origin.value_or(Point{});
}

}  // namespace galvertine::executor
