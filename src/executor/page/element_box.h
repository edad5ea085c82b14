// Measuring an element, and bringing it to where it can be measured and reached. An element that is not rendered has
// no box, which is not a failure.
#pragma once

#include <optional>
#include <string_view>

#include "base/time.h"
#include "executor/page/geometry.h"
#include "executor/page/page_calls.h"

namespace galvertine::executor {

// What the page is given to react to a scroll before anything is measured again.
inline constexpr base::Duration kScrollSettleTime = 100ms;

struct ScrollInfo {
  bool is_in_viewport = false;
  bool is_near_bottom = false;
};

ExecutorTask<ScrollInfo> read_scroll_info(ExecutionContext& context, const BridgeReference& element);

// The SDK's box of the element, but for one in a frame closed to its owner's document that a turn or a scale holds:
// the SDK places such a frame by its owner's corner alone, so its box is then placed here, through each owner's map of
// its frame up to the page.
ExecutorTask<std::optional<BoundingBox>> read_bounding_box(ExecutionContext& context, const BridgeReference& element);

// Gives an element that is still opening half a second to outgrow `min_side_px` both ways, then settles for the last
// reading.
ExecutorTask<std::optional<BoundingBox>> wait_for_bounding_box(ExecutionContext& context,
                                                               const BridgeReference& element, double min_side_px);

// `block` is that of Element.scrollIntoView(). Includes the settle time.
ExecutorTask<> scroll_into_view(ExecutionContext& context, const BridgeReference& element, std::string_view block);

// The element's box, after centring an element that was not wholly in view.
ExecutorTask<std::optional<BoundingBox>> ensure_in_viewport(ExecutionContext& context, const BridgeReference& element);

// Where the element's frame begins in the page's viewport right now; nothing for an element of the top document.
// Scripts run in the element's frame, so this is subtracted from the points they get and added to those they answer.
ExecutorTask<std::optional<Point>> read_frame_origin(ExecutionContext& context, const BridgeReference& element);

}  // namespace galvertine::executor
