import { natives } from "../../../browser_assets/js/common/natives.js";
import { boxOf, hasExtent, parentOf } from "../../../browser_assets/js/common/dom.js";
import { isControl } from "../fragments/controls.js";

function belongsToControl(element) {
  for (let node = element; node && node !== document.body; node = parentOf(node)) {
    if (isControl(node) || natives.hasAttribute(node, "onclick")) return true;
  }
  return false;
}

function isShown(element, rect) {
  const style = getComputedStyle(element);
  return style.display !== "none" && style.visibility !== "hidden" && hasExtent(rect);
}

function gapBetween(a, b) {
  return Math.hypot(Math.max(0, a.left - b.right, b.left - a.right), Math.max(0, a.top - b.bottom, b.top - a.bottom));
}

/**
 * The distinct plain texts around the element, nearest first. A slider's read-out is usually among them. Null for an
 * element that is no longer in its document, or that the page no longer shows (as a board that hides the card it
 * took and shows a copy), around which nothing can be told: the texts that it had around it may still be shown.
 */
export default function (element, { radius, maxSnippets, maxWords }) {
  if (!element.isConnected) return null;
  const rect = boxOf(element);
  if (!hasExtent(rect)) return null;

  const snippets = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) {
    const text = natives.trim(walker.currentNode.data);
    const parent = walker.currentNode.parentElement;
    if (!text || !parent || element.contains(parent) || belongsToControl(parent)) continue;
    const parentRect = boxOf(parent);
    const distance = gapBetween(rect, parentRect);
    if (distance <= radius && isShown(parent, parentRect)) {
      natives.push(snippets, { distance, text: natives.join(natives.split(text, /\s+/, maxWords), " ") });
    }
  }
  natives.sort(snippets, (a, b) => a.distance - b.distance);
  return natives.slice([...new Set(natives.map(snippets, ({ text }) => text))], 0, maxSnippets);
}
