import { natives } from "../../../browser_assets/js/common/natives.js";
import { composedContains, deepElementFromPoint, flatParentOf } from "../fragments/composed_tree.js";

const LINKS = "a[href], area[href]";

const targetOf = (element) =>
  element ? natives.toLowerCase(natives.trim(natives.getAttribute(element, "target") ?? "")) : undefined;

/**
 * The link that a press at the point activates: the nearest one on the event's way up from what the press lands on,
 * through the shadow roots of the element as well as its ancestors. Where the press lands outside the element, as on
 * its label, the way starts at the element.
 */
function activatedLink(element, point, containerSymbol) {
  const hit = deepElementFromPoint(point, containerSymbol);
  let node = hit && composedContains(element, hit) ? hit : element;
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
