import { boxOf } from "../../../browser_assets/js/common/dom.js";
import { natives } from "../../../browser_assets/js/common/natives.js";
import { isControl } from "../fragments/controls.js";
import { centreOf } from "../fragments/geometry.js";

const SEARCH_RADIUS_PX = 50;
const INTERACTIVE_ATTRIBUTES = ["tabindex", "onclick", "onmousedown", "onmouseup", "onpointerdown", "ontouchstart"];
const CANDIDATE_ROLES = ["button", "link", "checkbox", "radio", "tab", "menuitem", "switch", "slider", "treeitem"];
const CANDIDATES = natives.join(
  [
    "button, a, input, select, textarea, summary, [tabindex]",
    ...natives.map(CANDIDATE_ROLES, (role) => `[role="${role}"]`),
  ],
  ", ",
);

function takesClicks(element) {
  if (
    natives.matches(element, ":disabled") ||
    natives.getAttribute(element, "aria-disabled") === "true" ||
    natives.closest(element, "[inert]")
  )
    return false;
  const style = getComputedStyle(element);
  if (style.pointerEvents === "none" || style.display === "none" || style.visibility === "hidden") return false;
  const { width, height } = boxOf(element);
  return width > 0 && height > 0;
}

/** When the point falls on the padding of a mere wrapper: the centre of the nearest control inside it, else null. */
export default function (element, point) {
  const hit = document.elementFromPoint(point.x, point.y);
  if (hit && hit !== element) return null;
  if (isControl(element) || natives.some(INTERACTIVE_ATTRIBUTES, (name) => natives.hasAttribute(element, name)))
    return null;

  let nearest = null;
  let nearestDistance = Infinity;
  for (const candidate of natives.filter([...natives.querySelectorAll(element, CANDIDATES)], takesClicks)) {
    const centre = centreOf(boxOf(candidate));
    const distance = Math.hypot(centre.x - point.x, centre.y - point.y);
    if (distance < nearestDistance) [nearest, nearestDistance] = [centre, distance];
  }
  return nearestDistance <= SEARCH_RADIUS_PX ? nearest : null;
}
