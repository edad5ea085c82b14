// Asks the page where one element can be pressed. All points, given and answered, are in the coordinates of the page's
// viewport, whichever frame the element is in.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/plane_map.h"
#include "executor/page/element_box.h"
#include "executor/page/geometry.h"
#include "executor/page/page_calls.h"

namespace galvertine::executor {

class ElementProbe {
 public:
  // Borrows all three; learns into `document`.
  ElementProbe(ExecutionContext& context, const BridgeReference& element, ElementDocument& document)
      : context_(context), element_(element), document_(document) {}

  // A description of what a press at the point would hit instead of the element; nothing when the way is clear.
  ExecutorTask<std::optional<std::string>> blocker_at(Point point);

  // A description of the disabled control that a press at the point would reach: the element itself, or one that holds
  // what the press lands on. Nothing when the control takes clicks.
  ExecutorTask<std::optional<std::string>> disabled_control_at(Point point);

  // A point near the centre of the element's box, or elsewhere in it when the centre is covered.
  ExecutorTask<Point> click_point(BoundingBox box);

  // The centre of a control close by, when the point lies on a mere wrapper.
  ExecutorTask<std::optional<Point>> interactive_descendant_near(Point point);

  // The points to pass through, from where the pointer rests, so that the open menu which holds the element stays open;
  // none when the element is in no menu that the pointer opened.
  ExecutorTask<std::vector<Point>> open_menu_route(Point from);

  // Makes the link that a press at the point activates navigate this tab where it would open a new one.
  ExecutorTask<> keep_link_in_tab(Point point);

  // The frame whose document holds the element; nothing when that is the top document.
  ExecutorTask<std::optional<OwnedReference>> own_frame();

  // `preferred`, or a point along the edge of the element's box when that is covered.
  ExecutorTask<Point> drag_start(Point preferred, BoundingBox box);

 private:
  // How the element's frame shows in the page, measured anew for every question, as any scroll moves a frame: the
  // points of the page's viewport taken back into the frame's, and those of the frame's mapped into the page's. Both
  // leave points as they are for an element of the top document.
  struct FrameView {
    base::PlaneMap into_page;
    base::PlaneMap into_frame;
    bool framed = false;

    Point in_frame(Point point) const { return into_frame.apply(point); }
    Point in_page(Point point) const { return into_page.apply(point); }
    // The bounds of where the box's corners go; a shift keeps its size as it is.
    BoundingBox in_frame(const BoundingBox& box) const;
  };
  ExecutorTask<FrameView> frame_view();

  ExecutionContext& context_;
  const BridgeReference& element_;
  ElementDocument& document_;
};

}  // namespace galvertine::executor
