#include "executor/page/element_box.h"

#include <algorithm>
#include <string>
#include <variant>

#include <fmt/format.h>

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

ExecutorTask<OwnFrameBox> read_own_frame_box(ExecutionContext& context, const BridgeReference& element) {
  return read_script<OwnFrameBox>(context, element, js::kBoxInOwnFrame, {}, kOwnFrameBox);
}

// How a frame's viewport shows in the page's, by each owner's account of how it shows its frame, up to the page.
struct FramePlacement {
  // Nothing where an owner gave no account of it.
  std::optional<base::PlaneMap> map;
  // Why not.
  std::string unaccounted;
};

// The map of the frame's viewport in its owner's document's viewport, as the owner tells it; or why it cannot be had.
struct OwnerAccount {
  std::optional<base::PlaneMap> map;
  std::string missing;
};

ExecutorTask<OwnerAccount> owner_account(ExecutionContext& context, const BridgeReference& frame) {
  const std::optional<OwnedReference> owner = CO_TRY(co_await call_for_object(context, frame, "frameElement", {}));
  if (!owner) co_return OwnerAccount{.missing = "the element that shows it is gone"};
  const Result<json::Value, protocol::RpcError> located = co_await protocol::bridge_evaluate(
      context.peer, *owner, browser_assets::page_script_bundle().element_path_script);
  if (!located) co_return OwnerAccount{.missing = "its owner's script failed: " + located.error().text()};
  std::optional<base::PlaneMap> content = page_scan::read_content_map(json::View(*located)["contentMap"]);
  if (!content) co_return OwnerAccount{.missing = "its owner gave no map of it"};
  const OwnFrameBox owner_box = CO_TRY(co_await read_own_frame_box(context, *owner));
  content = content->shifted({owner_box.x, owner_box.y});
  co_return OwnerAccount{.map = content};
}

// Walks up from the frame to the page, as far as an owner that gives no account of how it shows its frame.
ExecutorTask<FramePlacement> place_frame(ExecutionContext& context, OwnedReference frame) {
  base::PlaneMap map;
  // The main frame has no owner to ask for.
  while (std::optional<OwnedReference> parent = CO_TRY(co_await call_for_object(context, frame, "parentFrame", {}))) {
    const OwnerAccount account = CO_TRY(co_await owner_account(context, frame));
    if (!account.map) co_return FramePlacement{.unaccounted = account.missing};
    map = account.map->after(map);
    frame = *std::move(parent);
  }
  co_return FramePlacement{.map = map};
}

ExecutorError unplaced(std::string_view why) {
  return ExecutorError::message(
      fmt::format("Element has no bounding box in the page: a frame that holds it cannot be placed there, as {}", why));
}

struct Measurement {
  std::optional<BoundingBox> box;
  // For an element of a frame: how its frame's viewport shows in the page's.
  std::optional<base::PlaneMap> frame_map;
};

// Where an element of a frame stands: where the owners' accounts of how they show their frames put its box in its own
// frame, whatever holds the frame. Where an owner on the way gives no account of its frame, whether a turn, a scale or
// a zoom holds it cannot be told, and the element cannot be placed. The SDK's box of it is no stand-in: it leaves a CSS
// zoom around a frame out, and it places a frame in a process of its own by the corner of its owner's border box, so
// that the owner's border and padding are missing from it.
ExecutorResult<Measurement> placed_in_page(const OwnFrameBox& own, const FramePlacement& placement) {
  if (!placement.map) return fail(unplaced(placement.unaccounted));
  const base::Bounds placed = placement.map->bounds_of({{own.x, own.y}, {own.width, own.height}});
  return Measurement{
      .box = BoundingBox{.x = placed.origin.x, .y = placed.origin.y, .width = placed.size.x, .height = placed.size.y},
      .frame_map = placement.map};
}

ExecutorTask<Measurement> measure(ExecutionContext& context, const BridgeReference& element,
                                  ElementDocument& document) {
  const std::optional<BoundingBox> reported =
      CO_TRY(co_await read_method<std::optional<BoundingBox>>(context, element, "boundingBox", kBoundingBox));
  if (document.is_top() == true) co_return Measurement{.box = reported};
  const OwnFrameBox own = CO_TRY(co_await read_own_frame_box(context, element));
  document.learn(own.in_top_frame);
  if (own.in_top_frame) co_return Measurement{.box = reported};
  // No point reaches an element without a box, so any map serves.
  if (!reported) co_return Measurement{.frame_map = base::PlaneMap{}};

  std::optional<OwnedReference> frame = CO_TRY(co_await call_for_object(context, element, "ownerFrame", {}));
  // The element went with its frame: the SDK's last box of it serves, and the map of its shift.
  const base::PlaneMap shifted = {.origin = reported->origin() - base::Point{own.x, own.y}};
  if (!frame) co_return Measurement{.box = reported, .frame_map = shifted};
  co_return placed_in_page(own, CO_TRY(co_await place_frame(context, *std::move(frame))));
}

}  // namespace

ElementDocument ElementDocument::of(const actions::ExecutionTarget& target) {
  const bool enters_frame = std::ranges::any_of(target.locator_steps, [](const actions::LocatorStep& step) {
    return std::holds_alternative<actions::FrameLocator>(step);
  });
  return enters_frame ? unknown() : top();
}

ExecutorTask<ScrollInfo> read_scroll_info(ExecutionContext& context, const BridgeReference& element,
                                          std::optional<Point> pressed) {
  json::Object input = with_container_symbol(context);
  if (pressed) input.emplace("offset", to_json(*pressed));
  return read_script<ScrollInfo>(context, element, js::kScrollInfo, {std::move(input)}, kScrollInfo);
}

ExecutorTask<std::optional<BoundingBox>> read_bounding_box(ExecutionContext& context, const BridgeReference& element,
                                                           ElementDocument& document) {
  co_return CO_TRY(co_await measure(context, element, document)).box;
}

ExecutorTask<std::optional<BoundingBox>> wait_for_bounding_box(ExecutionContext& context,
                                                               const BridgeReference& element,
                                                               ElementDocument& document, double min_side_px) {
  std::optional<BoundingBox> box;
  for (int read = 0; read < kMaxBoxReads; ++read) {
    box = CO_TRY(co_await read_bounding_box(context, element, document));
    if (box && box->width > min_side_px && box->height > min_side_px) break;
    co_await async::sleep_for(kBoxReadInterval);
  }
  co_return box;
}

ExecutorTask<> restore_window_scroll(ExecutionContext& context, const BridgeReference& view, Point scroll,
                                     WindowSettle settle) {
  const bool moved =
      CO_TRY(co_await read_script<bool>(context, view, js::kRestoreWindowScroll, {window_scroll_input(scroll)}));
  if (moved || settle == WindowSettle::Always) co_await async::sleep_for(kScrollSettleTime);
  co_return {};
}

ExecutorTask<> scroll_into_view(ExecutionContext& context, const BridgeReference& element, std::string_view block) {
  CO_TRY(co_await run_script(context, element, js::kScrollIntoView, {block}));
  co_await async::sleep_for(kScrollSettleTime);
  co_return {};
}

ExecutorTask<std::optional<BoundingBox>> ensure_in_viewport(ExecutionContext& context, const BridgeReference& element,
                                                            ElementDocument& document, std::optional<Point> pressed) {
  const std::optional<BoundingBox> box = CO_TRY(co_await read_bounding_box(context, element, document));
  if (!box) co_return box;
  const ScrollInfo place = CO_TRY(co_await read_scroll_info(context, element, pressed));
  if (place.is_in_viewport) co_return box;
  CO_TRY(co_await scroll_into_view(context, element, "center"));
  co_return co_await read_bounding_box(context, element, document);
}

ExecutorTask<std::optional<base::PlaneMap>> read_frame_map(ExecutionContext& context, const BridgeReference& element,
                                                           ElementDocument& document) {
  if (document.is_top() == true) co_return std::nullopt;
  co_return CO_TRY(co_await measure(context, element, document)).frame_map;
}

}  // namespace galvertine::executor
