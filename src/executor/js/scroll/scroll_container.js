import { shortSelector } from "../fragments/hit_testing.js";
import { scrollElement, scrollerFor } from "../fragments/scrolling.js";

/**
 * Scrolls the element that scrolls for the container, and names it when that is not the container itself or the
 * window that a body or root element stands for. Null when nothing there scrolls in the step's direction.
 */
export default function (container, { containerSymbol, ...step }) {
  const scroller = scrollerFor(container, step.direction, containerSymbol);
  if (!scroller) return null;
  const movement = scrollElement(scroller, step);
  const isOwn = scroller === container || scroller === container.ownerDocument.scrollingElement;
  return isOwn ? movement : { ...movement, desc: shortSelector(scroller) };
}
