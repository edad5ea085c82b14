import { shortSelector } from "../fragments/hit_testing.js";
import { scrollElement, scrollerFor } from "../fragments/scrolling.js";

/**
 * Scrolls the element that scrolls for the container, and names it when that is not the container itself. Null when
 * nothing there scrolls in the step's direction.
 */
export default function (container, { containerSymbol, ...step }) {
  const scroller = scrollerFor(container, step.direction, containerSymbol);
  if (!scroller) return null;
  const movement = scrollElement(scroller, step);
  return scroller === container ? movement : { ...movement, desc: shortSelector(scroller) };
}
