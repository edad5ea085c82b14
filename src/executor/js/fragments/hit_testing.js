// What a mouse press at a point would reach, and how to name whatever is in its way.

import { composedContains, deepElementFromPoint } from "./composed_tree.js";
import { firstCharacters } from "./text.js";

const MAX_DESCRIBED_TEXT = 40;

/** The element at the point, entering only the shadow roots on the way to `target`. */
export function hitToward(target, point, containerSymbol) {
  return deepElementFromPoint(point, containerSymbol, (host) => host !== target && composedContains(host, target));
}

function isLabelOf(target, hit) {
  try {
    return hit instanceof HTMLLabelElement && (hit.control === target || hit.contains(target));
  } catch {
    return false;
  }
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
  const classes = typeof element.className === "string" ? element.className.split(/\s+/).filter(Boolean) : [];
  return [element.tagName.toLowerCase() + (element.id ? `#${element.id}` : ""), ...classes.slice(0, 2)].join(".");
}

function pinningNote(element) {
  for (let node = element; node && node !== document.documentElement; node = node.parentElement) {
    const { position } = getComputedStyle(node);
    if (position === "fixed") return " (fixed overlay)";
    if (position === "sticky") return " (sticky)";
  }
  return "";
}

/** `<div#consent.banner "Accept all cookies"> (fixed overlay)` */
export function describeBlocker(hit) {
  if (!hit) return "<no hit-test target>";
  const words = (hit.innerText || hit.textContent || "").trim().replace(/\s+/g, " ");
  const text = firstCharacters(words, MAX_DESCRIBED_TEXT);
  return `<${shortSelector(hit)}${text ? ` "${text}"` : ""}>${pinningNote(hit)}`;
}
