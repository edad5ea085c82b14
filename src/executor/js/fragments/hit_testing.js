// What a mouse press at a point would reach, and how to name whatever is in its way.

import { natives } from "../../../browser_assets/js/common/natives.js";
import { attempt, boxOf, idOf, parentOf, styleOf, tagOf } from "../../../browser_assets/js/common/dom.js";
import { isShownWithin } from "../../../browser_assets/js/common/container.js";
import { collapse } from "../../../browser_assets/js/common/strings.js";
import { composedContains, deepActiveElement, deepElementFromPoint } from "./composed_tree.js";
import { widgetTakingKeys } from "./typing_field.js";

const MAX_DESCRIBED_CHARACTERS = 40;

/** The element at the point, entering only the shadow roots on the way to `target`. */
export function hitToward(target, point, containerSymbol) {
  return deepElementFromPoint(point, containerSymbol, (host) => host !== target && composedContains(host, target));
}

function isLabelOf(target, hit) {
  return attempt(() => hit instanceof HTMLLabelElement && (hit.control === target || hit.contains(target)), false);
}

/**
 * Descendants and labels of the target count as the target, and so does what a slot of the target shows, which a press
 * reaches through that slot; its ancestors do not.
 */
export function countsAsTarget(target, hit) {
  return (
    hit !== null &&
    (composedContains(target, hit) || attempt(() => isShownWithin(hit, target), false) || isLabelOf(target, hit))
  );
}

/**
 * Seen from the window, an event inside a closed shadow root names the root's host. Such a host stands for the target
 * when the target lies in the shadow tree under it, which an open root would have shown the window.
 */
const hidesTarget = (host, target) => !host.shadowRoot && !host.contains(target) && composedContains(host, target);

/**
 * Whether what an event reached is the target: the target, one of its descendants or a label of it, judged by the
 * event's own target when it was dispatched and by `path`, the elements that the event went through then, where it is
 * known. An element that the event or a listener removed from the page, or from the target, was still reached.
 */
export const eventReaches = (target, reached, path = []) =>
  natives.includes(path, target) || countsAsTarget(target, reached) || hidesTarget(reached, target);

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

/**
 * Whether the element is in the page and drawn, with a box that a pointer could reach: one that the page has made
 * deaf to the pointer, as a modal picker does to the page around the list that it opens, is not.
 */
function isShown(element) {
  if (!element.isConnected) return false;
  const { width, height } = attempt(() => boxOf(element), { width: 0, height: 0 });
  if (width <= 0 || height <= 0) return false;
  const { visibility, pointerEvents } = attempt(() => styleOf(element), {});
  return (visibility ?? "visible") === "visible" && pointerEvents !== "none";
}

/**
 * Whether the page took a press on the element as the element's own before any click could follow: it removed or hid
 * the element, as a list does that closes once an option is chosen, or kept the pointer from it, as a picker does that
 * opens on the press and shields the page around its list, or did so to what within it the press landed on
 * (`pressed`), as a cell does that opens its editor in place of its content as the button goes down, which leaves the
 * browser no node to send a click to; or it moved the focus away from the element, where it held the focus
 * (`focused`) at some moment from the press on, or gave the focus, which `focusAtPress` held at the press, to the
 * element that takes the keys of the element's widget, as an editor does that captures the pointer on its lines and
 * takes their keys through a field of its own. Read once the release is over, and before a click is dispatched.
 */
export function pageTookPress(element, { focused, focusAtPress, pressed }, containerSymbol) {
  if (!isShown(element)) return true;
  if (pressed && !isShown(pressed)) return true;
  const active = deepActiveElement(document, containerSymbol);
  if (active && composedContains(element, active)) return false;
  if (focused === true) return true;
  return active !== focusAtPress && widgetTakingKeys(element, active, containerSymbol) !== null;
}
