const SCROLLING_OVERFLOWS = new Set(["auto", "scroll", "overlay"]);
const UNIT_VECTORS = { down: [0, 1], up: [0, -1], left: [-1, 0], right: [1, 0] };

export function scrollPositionOf(element) {
  return { left: element.scrollLeft, top: element.scrollTop };
}

/** Whether the element has content to scroll along the axis of `direction`. */
export function isScrollable(element, direction) {
  if (!(element instanceof HTMLElement)) return false;
  const style = getComputedStyle(element);
  return direction === "left" || direction === "right"
    ? SCROLLING_OVERFLOWS.has(style.overflowX) && element.scrollWidth > element.clientWidth + 1
    : SCROLLING_OVERFLOWS.has(style.overflowY) && element.scrollHeight > element.clientHeight + 1;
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
