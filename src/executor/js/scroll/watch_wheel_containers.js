import { natives } from "../../../browser_assets/js/common/natives.js";
import { deepElementFromPoint, flatParentOf } from "../fragments/composed_tree.js";
import { isScrollable, scrollPositionOf } from "../fragments/scrolling.js";

/**
 * The containers that a wheel turn at the point may scroll, innermost first, with their positions. The host keeps the
 * answer as a handle for wheel_container_movement.js, because other elements lie under the point afterwards.
 */
export default function ({ point, direction, containerSymbol }) {
  const watched = [];
  let node = deepElementFromPoint(point, containerSymbol);
  while (node && node !== document.documentElement) {
    if (isScrollable(node, direction)) natives.push(watched, { container: node, before: scrollPositionOf(node) });
    node = flatParentOf(node, containerSymbol);
  }
  return watched;
}
