#include "executor/page/element_box.h"

#include "actions/execution_target.h"
#include "async/timer.h"
#include "executor/embedded_scripts.h"
#include "json/record.h"

namespace galvertine::executor {
namespace {

using json::field;

constexpr int kMaxBoxReads = 10;
constexpr base::Duration kBoxReadInterval = 50ms;

constexpr auto kScrollInfo =
    json::lenient_record<ScrollInfo>("ScrollInfo", field("isInViewport", &ScrollInfo::is_in_viewport),
                                     field("isNearBottom", &ScrollInfo::is_near_bottom));

constexpr auto kBoundingBox =
    json::lenient_record<BoundingBox>("BoundingBox", field("x", &BoundingBox::x), field("y", &BoundingBox::y),
                                      field("width", &BoundingBox::width), field("height", &BoundingBox::height));

}  // namespace

ExecutorTask<ScrollInfo> read_scroll_info(ExecutionContext& context, const BridgeReference& element) {
  return read_script<ScrollInfo>(context, element, js::kScrollInfo, {}, kScrollInfo);
}

ExecutorTask<std::optional<BoundingBox>> read_bounding_box(ExecutionContext& context, const BridgeReference& element) {
  return read_method<std::optional<BoundingBox>>(context, element, "boundingBox", kBoundingBox);
}

ExecutorTask<std::optional<BoundingBox>> wait_for_bounding_box(ExecutionContext& context,
                                                               const BridgeReference& element, double min_side_px) {
  std::optional<BoundingBox> box;
  for (int read = 0; read < kMaxBoxReads; ++read) {
    box = CO_TRY(co_await read_bounding_box(context, element));
    if (box && box->width > min_side_px && box->height > min_side_px) break;
    co_await async::sleep_for(kBoxReadInterval);
  }
  co_return box;
}

ExecutorTask<> scroll_into_view(ExecutionContext& context, const BridgeReference& element, std::string_view block) {
  CO_TRY(co_await run_script(context, element, js::kScrollIntoView, {block}));
  co_await async::sleep_for(kScrollSettleTime);
  co_return {};
}

ExecutorTask<std::optional<BoundingBox>> ensure_in_viewport(ExecutionContext& context, const BridgeReference& element) {
  const std::optional<BoundingBox> box = CO_TRY(co_await read_bounding_box(context, element));
  if (!box) co_return box;
  const ScrollInfo place = CO_TRY(co_await read_scroll_info(context, element));
  if (place.is_in_viewport) co_return box;
  CO_TRY(co_await scroll_into_view(context, element, "center"));
  co_return co_await read_bounding_box(context, element);
}

ExecutorTask<std::optional<Point>> read_frame_origin(ExecutionContext& context, const BridgeReference& element) {
  const std::optional<Point> in_frame = CO_TRY(co_await read_script<std::optional<Point>>(
      context, element, js::kPositionInFrame, {}, actions::read_execution_point));
  if (!in_frame) co_return std::nullopt;
  const std::optional<BoundingBox> in_page = CO_TRY(co_await read_bounding_box(context, element));
  // No point reaches an element without a box, so any origin serves.
  co_return in_page ? in_page->origin() - *in_frame : Point{};
}

}  // namespace galvertine::executor
