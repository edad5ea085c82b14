import { boxOf, styleOf } from "../../../browser_assets/js/common/dom.js";
import { composedDescendants } from "./composed_tree.js";

const SCROLLING_OVERFLOWS = new Set(["auto", "scroll", "overlay"]);
/** Those that show no more of what overflows, however far a script scrolls. */
const UNSCROLLED_OVERFLOWS = new Set(["visible", "clip"]);
/** Those of the window that the user cannot scroll, although a script can. */
const UNSCROLLED_VIEWPORTS = new Set(["hidden", "clip"]);
const UNIT_VECTORS = { down: [0, 1], up: [0, -1], left: [-1, 0], right: [1, 0] };

const isHorizontal = (direction) => direction === "left" || direction === "right";

export function scrollPositionOf(element) {
  return { left: element.scrollLeft, top: element.scrollTop };
}

const hiddenExtentOf = (element, direction) =>
  isHorizontal(direction) ? element.scrollWidth - element.clientWidth : element.scrollHeight - element.clientHeight;

const overflowOf = (element, direction) => {
  const style = styleOf(element);
  return isHorizontal(direction) ? style.overflowX : style.overflowY;
};

/** Whether the element has content to scroll along the axis of `direction`. */
export function isScrollable(element, direction) {
  if (!(element instanceof HTMLElement)) return false;
  // The extent first: most elements have none hidden, and their style need not be computed.
  return hiddenExtentOf(element, direction) > 1 && SCROLLING_OVERFLOWS.has(overflowOf(element, direction));
}

/**
 * The overflow that the window takes from the document: the root element's, or the body's when the root's is
 * visible. Only a hidden or clipped one keeps the user from scrolling the window.
 */
function viewportOverflowOf(document, direction) {
  const root = overflowOf(document.documentElement, direction);
  return root === "visible" && document.body ? overflowOf(document.body, direction) : root;
}

/** Whether the user can scroll the element that way: it has content hidden along that axis and a scroll bar for it. */
function isUserScrollable(element, direction) {
  const document = element.ownerDocument;
  if (element !== document.scrollingElement) return isScrollable(element, direction);
  return hiddenExtentOf(element, direction) > 1 && !UNSCROLLED_VIEWPORTS.has(viewportOverflowOf(document, direction));
}

/** Whether the element clips what overflows it along the axis of `direction` to a box that a script can scroll. */
function isScrollBox(element, direction) {
  if (element === element.ownerDocument.scrollingElement) return true;
  return element instanceof HTMLElement && !UNSCROLLED_OVERFLOWS.has(overflowOf(element, direction));
}

/**
 * Whether a script scrolls the element that way: it has content hidden along that axis and clips it to a scroll box,
 * as a pane with hidden overflow also does.
 */
const scrollsItself = (element, direction) => hiddenExtentOf(element, direction) > 1 && isScrollBox(element, direction);

/** Whether the element stands at its edge in `direction`, and a script can move it no further that way. */
function standsAtEdge(element, direction) {
  const { left, top } = scrollPositionOf(element);
  if (direction === "up") return top <= 0;
  if (direction === "left") return left <= 0;
  return (direction === "down" ? top : left) >= hiddenExtentOf(element, direction) - 1;
}

const areaOf = ({ width, height }) => Math.max(0, width) * Math.max(0, height);

function overlapArea(a, b) {
  const width = Math.min(a.right, b.right) - Math.max(a.left, b.left);
  const height = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

/**
 * Of the elements within `container`, in its light tree or in a shadow tree below it, that the user can scroll that
 * way (or that `scrolls` that way), the one that covers most of its box, the outermost on a tie, with the share of the
 * box that it covers. A container without a box, such as a host shown as its contents, counts as wholly covered by
 * any of them.
 */
function largestInnerScroller(container, direction, containerSymbol, scrolls = isScrollable) {
  const box = boxOf(container);
  const area = areaOf(box);
  let best = { element: null, share: 0 };
  for (const element of composedDescendants(container, containerSymbol)) {
    if (!scrolls(element, direction)) continue;
    const share = area > 0 ? overlapArea(box, boxOf(element)) / area : Number(areaOf(boxOf(element)) > 0);
    if (share > best.share) best = { element, share };
  }
  return best;
}

/** A body or root element that is no scroll box of its own stands for the document, which scrolls the window. */
function documentScrollerFor(container, direction) {
  const document = container.ownerDocument;
  const standsForDocument = container === document.body || container === document.documentElement;
  return standsForDocument && document.scrollingElement && !isScrollable(container, direction)
    ? document.scrollingElement
    : container;
}

/**
 * The element that scrolls for `container` in `direction`, in this order:
 * - the container itself, when the user can scroll it that way (a body or root element stands for the window);
 * - else the element within it that the user can scroll that way and that covers more than half of it, as the scroller
 *   in the shadow root of a component whose host hides its overflow, for rounded corners;
 * - else the container, when a script can scroll it that way although the user cannot, as a pane that hides its
 *   overflow and is moved by its own buttons, until it stands at that edge while something within it can move;
 * - else the element within it that the user can scroll that way and that covers most of it, however little, as a
 *   component's list below a tall toolbar;
 * - else the element within it that a script can scroll that way although the user cannot, and that covers more than
 *   half of it, as the pane of a virtual list that hides its overflow and follows the wheel by its own listener;
 * - else the container, when it is a scroll box whose content fits it: then it stands at both its ends.
 * Null when none of these is: nothing there scrolls that way. So a container is said to stand at an end only when
 * nothing within it can move.
 */
export function scrollerFor(container, direction, containerSymbol) {
  const own = documentScrollerFor(container, direction);
  if (isUserScrollable(own, direction)) return own;
  const inner = largestInnerScroller(own, direction, containerSymbol);
  if (inner.share > 0.5) return inner.element;
  if (scrollsItself(own, direction) && !(inner.element && standsAtEdge(own, direction))) return own;
  if (inner.element) return inner.element;
  const pane = largestInnerScroller(own, direction, containerSymbol, scrollsItself);
  if (pane.share > 0.5) return pane.element;
  return isScrollBox(own, direction) ? own : null;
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
