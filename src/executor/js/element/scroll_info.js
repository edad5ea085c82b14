import { boxOf, scrollAxesOf } from "../../../browser_assets/js/common/dom.js";
import { flatParentOf } from "../fragments/composed_tree.js";
import { pointReaches } from "../fragments/hit_testing.js";

const NEAR_BOTTOM_SHARE = 0.6;
/** A point this close outside a box's client area, by the rounding of its edges, is still inside. */
const EDGE_TOLERANCE_PX = 0.5;

/** Whether each box around `element` in its document that scrolls its content shows the point `{x, y}` of its window. */
function scrollersShow(element, point, containerSymbol) {
  const owner = element.ownerDocument;
  for (let node = flatParentOf(element, containerSymbol); node?.ownerDocument === owner;) {
    if (node === owner.body || node === owner.documentElement) return true;
    if (scrollAxesOf(node)) {
      const { left, top } = boxOf(node);
      const x = point.x - left - node.clientLeft;
      const y = point.y - top - node.clientTop;
      const within = (offset, extent) => offset >= -EDGE_TOLERANCE_PX && offset <= extent + EDGE_TOLERANCE_PX;
      if (!within(x, node.clientWidth) || !within(y, node.clientHeight)) return false;
    }
    node = flatParentOf(node, containerSymbol);
  }
  return true;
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
