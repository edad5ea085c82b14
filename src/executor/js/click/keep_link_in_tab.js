import { natives } from "../../../browser_assets/js/common/natives.js";
import { assignedNodesOf, boxHolds } from "../../../browser_assets/js/common/dom.js";
import { composedContains, deepElementFromPoint, flatParentOf, shadowRootOf } from "../fragments/composed_tree.js";

const LINKS = "a[href], area[href]";
const TEXT_NODE = 3;

const targetOf = (element) =>
  element ? natives.toLowerCase(natives.trim(natives.getAttribute(element, "target") ?? "")) : undefined;

function textHolds(text, point) {
  const range = document.createRange();
  range.selectNodeContents(text);
  const rects = range.getClientRects();
  for (let index = 0; index < rects.length; index++) if (boxHolds(rects[index], point)) return true;
  return false;
}

/**
 * The slot through which `host` shows the text of its own that lies at the point. The hit test answers the host for
 * such text, but a press there lands on the text, and the event goes up from the slot through the shadow tree.
 */
function slotShowingTextAt(host, point, containerSymbol) {
  const root = shadowRootOf(host, containerSymbol);
  const slots = root ? natives.querySelectorAll(root, "slot") : [];
  for (let index = 0; index < slots.length; index++) {
    const shown = assignedNodesOf(slots[index]);
    for (let at = 0; at < shown.length; at++) {
      if (shown[at].nodeType === TEXT_NODE && textHolds(shown[at], point)) return slots[index];
    }
  }
  return null;
}

/**
 * The link that a press at the point activates: the nearest one on the event's way up from what the press lands on,
 * through the shadow roots of the element as well as its ancestors. Where the press lands outside the element, as on
 * its label, the way starts at the element.
 */
function activatedLink(element, point, containerSymbol) {
  const hit = deepElementFromPoint(point, containerSymbol);
  let node = hit && composedContains(element, hit) ? (slotShowingTextAt(hit, point, containerSymbol) ?? hit) : element;
  // The way ends with the document: the frame element around it is no link of the press.
  for (; node && node.ownerDocument === document; node = flatParentOf(node, containerSymbol)) {
    if (natives.matches(node, LINKS)) return node;
  }
  return null;
}

/** Makes a link that would open a new tab navigate this one, which is the only one the agent watches. */
export default function (element, { point, containerSymbol }) {
  const link = activatedLink(element, point, containerSymbol);
  if (!link) return false;
  if ((targetOf(link) || targetOf(natives.querySelector(document, "base[target]"))) !== "_blank") return false;
  link.setAttribute("target", "_self");
  return true;
}
