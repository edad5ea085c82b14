import { natives } from "../../../browser_assets/js/common/natives.js";
import { boxOf } from "../../../browser_assets/js/common/dom.js";
import { scrollersAround } from "../fragments/composed_tree.js";
import { pointReaches } from "../fragments/hit_testing.js";

const NEAR_BOTTOM_SHARE = 0.6;
/** A point this close outside a box's client area, by the rounding of its edges, is still inside. */
const EDGE_TOLERANCE_PX = 0.5;

/** Whether each box around `element` in its document that scrolls its content shows the point `{x, y}` of its window. */
function scrollersShow(element, point, containerSymbol) {
  const within = (offset, extent) => offset >= -EDGE_TOLERANCE_PX && offset <= extent + EDGE_TOLERANCE_PX;
  return natives.every(scrollersAround(element, containerSymbol), (scroller) => {
    const { left, top } = boxOf(scroller);
    const x = point.x - left - scroller.clientLeft;
    const y = point.y - top - scroller.clientTop;
    return within(x, scroller.clientWidth) && within(y, scroller.clientHeight);
  });
}

/**
 * Where the element stands in its window. Given the `offset` of a point from the element's corner, the element is in
 * view only where each box that scrolls around it also shows that point: a row that a list scrolled out of its own box
 * is out of view, wherever the window stands. A point that reaches the element all the same, as one of an element
 * placed out of the box's reach does, is in view.
 */
export default function (element, { containerSymbol, offset } = {}) {
  const { top, bottom, left, right, height } = boxOf(element);
  const inWindow = top >= 0 && bottom <= innerHeight && left >= 0 && right <= innerWidth;
  const point = offset && { x: left + offset.x, y: top + offset.y };
  return {
    isInViewport:
      inWindow &&
      (!point || scrollersShow(element, point, containerSymbol) || pointReaches(element, point, containerSymbol)),
    isNearBottom: top + height / 2 > NEAR_BOTTOM_SHARE * innerHeight,
  };
}
