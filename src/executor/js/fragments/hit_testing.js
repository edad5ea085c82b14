// What a mouse press at a point would reach, and how to name whatever is in its way.

import { natives } from "../../../browser_assets/js/common/natives.js";
import { attempt, idOf, parentOf, tagOf } from "../../../browser_assets/js/common/dom.js";
import { collapse } from "../../../browser_assets/js/common/strings.js";
import { composedContains, deepElementFromPoint } from "./composed_tree.js";

const MAX_DESCRIBED_CHARACTERS = 40;

/** The element at the point, entering only the shadow roots on the way to `target`. */
export function hitToward(target, point, containerSymbol) {
  return deepElementFromPoint(point, containerSymbol, (host) => host !== target && composedContains(host, target));
}

function isLabelOf(target, hit) {
  return attempt(() => hit instanceof HTMLLabelElement && (hit.control === target || hit.contains(target)), false);
}

/** Descendants and labels of the target count as the target; its ancestors do not. */
export function countsAsTarget(target, hit) {
  return hit !== null && (composedContains(target, hit) || isLabelOf(target, hit));
}

export function pointReaches(target, point, containerSymbol) {
  return countsAsTarget(target, hitToward(target, point, containerSymbol));
}

/** `div#id.first.second` */
export function shortSelector(element) {
  const classes =
    typeof element.className === "string" ? natives.filter(natives.split(element.className, /\s+/), Boolean) : [];
  const id = idOf(element);
  return natives.join([tagOf(element) + (id ? `#${id}` : ""), ...natives.slice(classes, 0, 2)], ".");
}

function pinningNote(element) {
  for (let node = element; node && node !== document.documentElement; node = parentOf(node)) {
    const { position } = getComputedStyle(node);
    if (position === "fixed") return " (fixed overlay)";
    if (position === "sticky") return " (sticky)";
  }
  return "";
}

/** `<div#consent.banner "Accept all cookies">` */
export function describeElement(element) {
  const text = natives.join(
    natives.slice([...collapse(element.innerText || element.textContent)], 0, MAX_DESCRIBED_CHARACTERS),
    "",
  );
  return `<${shortSelector(element)}${text ? ` "${text}"` : ""}>`;
}

/** `<div#consent.banner "Accept all cookies"> (fixed overlay)` */
export function describeBlocker(hit) {
  return hit ? describeElement(hit) + pinningNote(hit) : "<no hit-test target>";
}
