// Measuring an element, and bringing it to where it can be measured and reached. An element that is not rendered has
// no box, which is not a failure.
#pragma once

#include <optional>
#include <string_view>

#include "actions/execution_target.h"
#include "base/plane_map.h"
#include "base/time.h"
#include "executor/page/geometry.h"
#include "executor/page/page_calls.h"

namespace galvertine::executor {

// What the page is given to react to a scroll before anything is measured again.
inline constexpr base::Duration kScrollSettleTime = 100ms;

// How far the window may stand from where a target was found and still show what it showed there: it is put back only
// from farther, and two reads of the page taken closer than this were taken with the window at one place.
inline constexpr double kWindowScrollTolerancePx = 2;

// The input of the script that puts the window back at `scroll` from farther than the tolerance.
inline json::Object window_scroll_input(Point scroll) {
  json::Object input = to_json(scroll);
  input.emplace("tolerancePx", kWindowScrollTolerancePx);
  return input;
}

struct ScrollInfo {
  bool is_in_viewport = false;
  bool is_near_bottom = false;
};

// Given `pressed`, the offset of a point from the element's corner, the element is in view only where each box that
// scrolls around it shows that point too.
ExecutorTask<ScrollInfo> read_scroll_info(ExecutionContext& context, const BridgeReference& element,
                                          std::optional<Point> pressed = std::nullopt);

// Whether an element lies in the page's top document, as far as the executor knows. An element never leaves its
// document, so what was learnt of it holds for as long as the element does. Only an element whose document is not
// known costs its measurements a question of the page, once.
class ElementDocument {
 public:
  static ElementDocument top() { return ElementDocument(true); }
  static ElementDocument unknown() { return ElementDocument(std::nullopt); }
  // Of an element found for the target, by its locator or from what its locator found: a locator that enters no frame
  // finds only elements of the top document.
  static ElementDocument of(const actions::ExecutionTarget& target);

  std::optional<bool> is_top() const { return top_; }
  void learn(bool top) { top_ = top; }

 private:
  explicit ElementDocument(std::optional<bool> top) : top_(top) {}

  std::optional<bool> top_;
};

// The SDK's box of the element, but for one of a frame that a turn, a scale or a CSS zoom holds: the SDK places a frame
// closed to its owner's document by its owner's corner alone, and leaves a zoom around a frame out of the boxes of its
// elements, so such a box is placed here, through each owner's map of its frame up to the page. Where an owner on the
// element's way up gives no map of its frame, whether a turn, a scale or a zoom holds it cannot be told: the element
// cannot be placed, and the read fails.
ExecutorTask<std::optional<BoundingBox>> read_bounding_box(ExecutionContext& context, const BridgeReference& element,
                                                           ElementDocument& document);

// Gives an element that is still opening half a second to outgrow `min_side_px` both ways, then settles for the last
// reading.
ExecutorTask<std::optional<BoundingBox>> wait_for_bounding_box(ExecutionContext& context,
                                                               const BridgeReference& element,
                                                               ElementDocument& document, double min_side_px);

// Whether the page is given its settle time once a window is put back: only where the window had to move, or always,
// as before a press at a verified point, where it also lets the page settle after the target's lookup.
enum class WindowSettle { WhereMoved, Always };

// Puts the window of `view`, the page or one of its frames, back to `scroll`, where it stood when a target was found,
// unless it stands there already (to within a pixel or two), and then lets the page settle as `settle` says.
ExecutorTask<> restore_window_scroll(ExecutionContext& context, const BridgeReference& view, Point scroll,
                                     WindowSettle settle);

// `block` is that of Element.scrollIntoView(). Includes the settle time.
ExecutorTask<> scroll_into_view(ExecutionContext& context, const BridgeReference& element, std::string_view block);

// The element's box, after centring an element that was not wholly in view, or whose point at offset `pressed` a box
// that scrolls around it no longer showed.
ExecutorTask<std::optional<BoundingBox>> ensure_in_viewport(ExecutionContext& context, const BridgeReference& element,
                                                            ElementDocument& document,
                                                            std::optional<Point> pressed = std::nullopt);

// How the viewport of the element's frame shows in the page's viewport right now, the map of its points into the
// page's; nothing for an element of the top document. Scripts run in the element's frame, so the points that they get
// are taken back through it, and those that they answer are mapped through it. A frame that no turn, scale or zoom
// holds is shifted by where it begins; where an owner on the way gives no map of its frame, the element cannot be
// placed and the read fails.
ExecutorTask<std::optional<base::PlaneMap>> read_frame_map(ExecutionContext& context, const BridgeReference& element,
                                                           ElementDocument& document);

}  // namespace galvertine::executor
