// What tells apart the rows of a list whose controls read alike ("Edit", "Delete", "Like"): the text of the row that
// holds a control, outside the control itself. The row is the nearest ancestor that holds more text than the control.

import { natives } from "./natives.js";
import { parentOf, tagOf } from "./dom.js";
import { collapse, cut } from "./strings.js";

/** Rows are compared by at most this many units of their text. */
export const MAX_ROW_TEXT_LENGTH = 200;
const UNREAD_TAGS = ["script", "style", "noscript", "template"];
/** A control with no text around it in this many nodes has no row: a page of controls alone is no list. */
const MAX_WALKED_NODES = 2000;

/** The text under `ancestor` outside `element`, up to about `limit` units; null when `budget` ran out first. */
function textOutside(ancestor, element, limit, budget) {
  const skip = (node) =>
    node === element || (node.nodeType === 1 && natives.includes(UNREAD_TAGS, tagOf(node)))
      ? NodeFilter.FILTER_REJECT
      : NodeFilter.FILTER_ACCEPT;
  const walker = document.createTreeWalker(ancestor, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, skip);
  let text = "";
  while (text.length <= limit && walker.nextNode()) {
    if (++budget.walked > MAX_WALKED_NODES) return text === "" ? null : text;
    const { nodeType, data } = walker.currentNode;
    if (nodeType === 3 && natives.trim(data) !== "") text += ` ${data}`;
  }
  return text;
}

/**
 * The text of the element's row outside the element, as rows are compared: "" for an element that no ancestor adds
 * text to.
 */
export function rowTextOf(element) {
  const budget = { walked: 0 };
  for (let node = parentOf(element); node; node = parentOf(node)) {
    const text = textOutside(node, element, MAX_ROW_TEXT_LENGTH, budget);
    if (text === null) return "";
    if (collapse(text) !== "") return cut(collapse(text), MAX_ROW_TEXT_LENGTH);
  }
  return "";
}
