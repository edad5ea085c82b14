#include "executor/page/element_box.h"

#include "actions/execution_target.h"
#include "async/timer.h"
#include "base/plane_map.h"
#include "browser_assets/page_scripts.h"
#include "executor/embedded_scripts.h"
#include "json/record.h"
#include "json/view.h"
#include "page_scan/frames/frame_scan.h"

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

// An element's box in the viewport of its own frame.
struct OwnFrameBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool in_top_frame = false;
};

constexpr auto kOwnFrameBox = json::lenient_record<OwnFrameBox>(
    "OwnFrameBox", field("x", &OwnFrameBox::x), field("y", &OwnFrameBox::y), field("width", &OwnFrameBox::width),
    field("height", &OwnFrameBox::height), field("inTopFrame", &OwnFrameBox::in_top_frame));

// How a frame's viewport shows in the page's. The SDK places a frame closed to its owner's document by the corner of
// the owner's box, which is where its content stands only while no turn or scale holds the owner.
struct FramePlacement {
  base::PlaneMap map;
  bool misplaced_by_sdk = false;
};

bool turns_or_scales(const base::PlaneMap& map) {
  return !map.is_translation();
}

// Maps the frame's viewport into its owner's document's viewport, and so on up to the page's, with each owner's
// account of how it shows its frame. Nothing when an owner gives no account of it.
ExecutorTask<std::optional<FramePlacement>> place_frame(ExecutionContext& context, OwnedReference frame) {
  FramePlacement placement;
  // The main frame has no owner to ask for.
  while (std::optional<OwnedReference> parent = CO_TRY(co_await call_for_object(context, frame, "parentFrame", {}))) {
    const std::optional<OwnedReference> owner = CO_TRY(co_await call_for_object(context, frame, "frameElement", {}));
    if (!owner) co_return std::nullopt;
    const bool closed = CO_TRY(co_await read_script<bool>(context, frame, js::kFrameIsClosed));
    const json::Value located = CO_TRY(co_await protocol::bridge_evaluate(
        context.peer, *owner, browser_assets::page_script_bundle().element_path_script));
    std::optional<base::PlaneMap> content = page_scan::read_content_map(json::View(located)["contentMap"]);
    if (!content) co_return std::nullopt;
    const OwnFrameBox owner_box =
        CO_TRY(co_await read_script<OwnFrameBox>(context, *owner, js::kBoxInOwnFrame, {}, kOwnFrameBox));
    placement.map = content->shifted({owner_box.x, owner_box.y}).after(placement.map);
    placement.misplaced_by_sdk = placement.misplaced_by_sdk || (closed && turns_or_scales(*content));
    frame = *std::move(parent);
  }
  co_return placement;
}

}  // namespace

ExecutorTask<ScrollInfo> read_scroll_info(ExecutionContext& context, const BridgeReference& element) {
  return read_script<ScrollInfo>(context, element, js::kScrollInfo, {}, kScrollInfo);
}

ExecutorTask<std::optional<BoundingBox>> read_bounding_box(ExecutionContext& context, const BridgeReference& element) {
  const std::optional<BoundingBox> reported =
      CO_TRY(co_await read_method<std::optional<BoundingBox>>(context, element, "boundingBox", kBoundingBox));
  if (!reported) co_return reported;
  const OwnFrameBox own =
      CO_TRY(co_await read_script<OwnFrameBox>(context, element, js::kBoxInOwnFrame, {}, kOwnFrameBox));
  if (own.in_top_frame) co_return reported;
  std::optional<OwnedReference> frame = CO_TRY(co_await call_for_object(context, element, "ownerFrame", {}));
  if (!frame) co_return reported;
  const std::optional<FramePlacement> placement = CO_TRY(co_await place_frame(context, *std::move(frame)));
  if (!placement || !placement->misplaced_by_sdk) co_return reported;
  const base::Bounds placed = placement->map.bounds_of({{own.x, own.y}, {own.width, own.height}});
  co_return BoundingBox{.x = placed.origin.x, .y = placed.origin.y, .width = placed.size.x, .height = placed.size.y};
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
