import { deepElementFromPoint, flatParentOf } from "../fragments/composed_tree.js";
import { shortSelector } from "../fragments/hit_testing.js";
import { isScrollable, scrollElement } from "../fragments/scrolling.js";

/** Fractions of the window's width and height. */
const PROBES = [
  [0.5, 0.5],
  [0.5, 0.33],
  [0.5, 0.66],
  [0.33, 0.5],
  [0.66, 0.5],
];

/**
 * Scrolls the container that holds the page's content in place of the window, also one in a shadow root. Null when
 * there is none.
 */
export default function ({ containerSymbol, ...step }) {
  for (const [x, y] of PROBES) {
    let node = deepElementFromPoint({ x: x * innerWidth, y: y * innerHeight }, containerSymbol);
    while (node && !isScrollable(node, step.direction)) node = flatParentOf(node, containerSymbol);
    if (node && node !== document.documentElement && node !== document.body) {
      return { ...scrollElement(node, step), desc: shortSelector(node) };
    }
  }
  return null;
}
