import { boxOf, styleOf } from "../../../browser_assets/js/common/dom.js";
import { composedDescendants } from "./composed_tree.js";

const SCROLLING_OVERFLOWS = new Set(["auto", "scroll", "overlay"]);
/** Those that show no more of what overflows, however far a script scrolls. */
const UNSCROLLED_OVERFLOWS = new Set(["visible", "clip"]);
const UNIT_VECTORS = { down: [0, 1], up: [0, -1], left: [-1, 0], right: [1, 0] };

const isHorizontal = (direction) => direction === "left" || direction === "right";

export function scrollPositionOf(element) {
  return { left: element.scrollLeft, top: element.scrollTop };
}

/** Whether the element has content to scroll along the axis of `direction`. */
export function isScrollable(element, direction) {
  if (!(element instanceof HTMLElement)) return false;
  // The extents first: most elements have none hidden, and their style need not be computed.
  return isHorizontal(direction)
    ? element.scrollWidth > element.clientWidth + 1 && SCROLLING_OVERFLOWS.has(getComputedStyle(element).overflowX)
    : element.scrollHeight > element.clientHeight + 1 && SCROLLING_OVERFLOWS.has(getComputedStyle(element).overflowY);
}

/**
 * Whether a script scrolls the element along the axis of `direction`: it has content hidden along that axis, and
 * clips it to a scroll box, as a pane with hidden overflow also does; the document's scrolling element scrolls the
 * window.
 */
function scrollsItself(element, direction) {
  const hidden = isHorizontal(direction)
    ? element.scrollWidth - element.clientWidth
    : element.scrollHeight - element.clientHeight;
  return hidden > 1 && isScrollBox(element, direction);
}

/** Whether the element clips what overflows it along the axis of `direction` to a box that a script can scroll. */
function isScrollBox(element, direction) {
  if (element === element.ownerDocument.scrollingElement) return true;
  const style = styleOf(element);
  return !UNSCROLLED_OVERFLOWS.has(isHorizontal(direction) ? style.overflowX : style.overflowY);
}

const areaOf = ({ width, height }) => Math.max(0, width) * Math.max(0, height);

function overlapArea(a, b) {
  const width = Math.min(a.right, b.right) - Math.max(a.left, b.left);
  const height = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

/**
 * The element that scrolls for `container` in `direction`: the container itself when it scrolls that way, else the
 * one element within it, in its light tree or in a shadow tree below it, that the user can scroll that way and that
 * covers more than half of its box; of several, the one that covers most, the outermost on a tie. A container without
 * a box, such as a host shown as its contents, counts as covered by any of them. Failing those, a container that is a
 * scroll box along that axis but whose content fits it stands at both its ends, and is its own scroller. Null when
 * there is none.
 */
export function scrollerFor(container, direction, containerSymbol) {
  if (scrollsItself(container, direction)) return container;
  const box = boxOf(container);
  const needed = areaOf(box) / 2;
  let best = null;
  let bestCover = 0;
  for (const element of composedDescendants(container, containerSymbol)) {
    if (!isScrollable(element, direction)) continue;
    const cover = needed > 0 ? overlapArea(box, boxOf(element)) : areaOf(boxOf(element));
    if (cover > needed && cover > bestCover) [best, bestCover] = [element, cover];
  }
  if (best) return best;
  return container instanceof HTMLElement && isScrollBox(container, direction) ? container : null;
}

/** Jumps a window or an element to its edge in `direction`; the other axis stays where it is. */
export function scrollToEdge(scroller, direction, hiddenWidth, hiddenHeight) {
  const edges = {
    down: { top: Math.max(0, hiddenHeight) },
    up: { top: 0 },
    left: { left: 0 },
    right: { left: Math.max(0, hiddenWidth) },
  };
  scroller.scrollTo({ ...edges[direction], behavior: "instant" });
}

/** Scrolls by `factor` times the visible size, or to the end, and answers the positions before and after. */
export function scrollElement(element, { direction, factor, toEnd }) {
  const before = scrollPositionOf(element);
  const { clientWidth, clientHeight } = element;
  if (toEnd) {
    scrollToEdge(element, direction, element.scrollWidth - clientWidth, element.scrollHeight - clientHeight);
  } else {
    const [x, y] = UNIT_VECTORS[direction];
    element.scrollBy({ left: x * clientWidth * factor, top: y * clientHeight * factor, behavior: "instant" });
  }
  return { before, after: scrollPositionOf(element) };
}
