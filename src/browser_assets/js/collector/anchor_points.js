// The viewport points at which a scan probes: five on the box of each element in a region, then a coarse grid.
//
// A region is {left, top, right, bottom}. A point is {x, y, source}, its source being the element it was made for.

import { natives } from "../common/natives.js";
import { shadowRootOf } from "../common/container.js";
import {
  assignedNodesOf,
  attempt,
  composedParentOf,
  frameDocumentOf,
  hasExtent,
  isElement,
  isSlot,
  tagOf,
  viewportBoxOf,
} from "../common/dom.js";
import { referencedText } from "../common/text.js";

export const MAX_NESTING = 30;

const GRID_PX = 50;
const TINY_PX = 6;
const JITTER = { minimumSizePx: 8, share: 0.15, maximumPx: 6 };
const CONTROL_ROLES = natives.match(
  `
  button link tab option radio checkbox switch menuitem menuitemcheckbox menuitemradio combobox slider spinbutton
  treeitem`,
  /\S+/g,
);
const NATIVE_CONTROL_TAGS = ["button", "input", "select", "textarea", "summary"];

function collectInside(element, depth, elements) {
  if (depth >= MAX_NESTING) return;
  const shadowRoot = shadowRootOf(element);
  if (shadowRoot) collectBelow(shadowRoot, depth + 1, elements);
  const frameBody = frameDocumentOf(element)?.body;
  if (frameBody) collectBelow(frameBody, depth + 1, elements);
}

function collectBelow(root, depth, elements) {
  const descendants = natives.querySelectorAll(root, "*");
  for (let i = 0; i < descendants.length; i++) {
    natives.push(elements, descendants[i]);
    collectInside(descendants[i], depth, elements);
  }
}

/** Every element under the body, through shadow roots and same-origin frames. */
export function pageElements() {
  const elements = [];
  if (document.body) collectBelow(document.body, 0, elements);
  return elements;
}

/**
 * The same for `root` and what lies under it in the flat tree: with what its slots show, such as the light-DOM rows
 * that a component assigns to the slots of the scroller in its shadow root.
 */
export function subtreeElements(root) {
  const elements = [];
  const tops = new Set();
  const add = (top) => {
    tops.add(top);
    natives.push(elements, top);
    collectInside(top, 0, elements);
    collectBelow(top, 0, elements);
  };
  add(root);
  for (let index = 0; index < elements.length; index++) {
    if (!isSlot(elements[index])) continue;
    for (const node of assignedNodesOf(elements[index])) {
      if (isElement(node) && !liesWithinAny(node, tops)) add(node);
    }
  }
  return elements;
}

/**
 * Whether `element` is one of `tops` or lies within one, across shadow roots and frames: its own climb, not one for
 * each of them, as a list that slots its many rows into its scroller would make.
 */
function liesWithinAny(element, tops) {
  for (let node = element; node; node = composedParentOf(node)) if (tops.has(node)) return true;
  return false;
}

/** Whether the element itself can take input: a native control, a link, a control role, a tab stop or an editor. */
export function takesInput(element) {
  if (isNamedControl(element)) return true;
  return natives.hasAttribute(element, "tabindex") || element.isContentEditable === true;
}

/** Whether the element is a control by its tag or its role, as a button or a link is, beyond what takes the focus. */
export function isNamedControl(element) {
  const tag = tagOf(element);
  if (natives.includes(NATIVE_CONTROL_TAGS, tag) || (tag === "a" && natives.hasAttribute(element, "href"))) return true;
  return natives.includes(CONTROL_ROLES, natives.toLowerCase(natives.getAttribute(element, "role") ?? ""));
}

/** A tiny box is usually decoration, unless it says that it is a control. */
function isLabelledControl(element) {
  if (
    !natives.includes(CONTROL_ROLES, natives.toLowerCase(natives.getAttribute(element, "role") ?? "")) ||
    element.tabIndex < 0
  )
    return false;
  const label =
    natives.getAttribute(element, "aria-label") || natives.getAttribute(element, "title") || element.textContent;
  return Boolean(natives.trim(label) || referencedText(element, "aria-labelledby"));
}

/** The centre and the two ends of one axis, each moved a little so that no fixed spot decides. */
function axisSamples(from, to) {
  const amplitude = to - from >= JITTER.minimumSizePx ? Math.min((to - from) * JITTER.share, JITTER.maximumPx) : 0;
  const inside = (value) => Math.max(from + 1, Math.min(to - 1, Math.round(value)));
  return {
    centre: () => inside(Math.floor((from + to) / 2) + (Math.random() * 2 - 1) * amplitude),
    start: () => inside(from + Math.random() * amplitude),
    end: () => inside(to - Math.random() * amplitude),
  };
}

/** The points on `source`, or null when its box lies outside the region. */
function pointsOn(source, box, region) {
  const top = Math.max(box.top, region.top + 1);
  const bottom = Math.min(box.bottom, region.bottom - 1);
  if (top >= bottom) return null;
  const left = Math.max(box.left, region.left + 1);
  const right = Math.min(box.right, region.right - 1);
  if (left >= right) return null;
  if (box.width < TINY_PX && box.height < TINY_PX && !isLabelledControl(source)) return null;

  const x = axisSamples(left, right);
  const y = axisSamples(top, bottom);
  return [
    { x: x.centre(), y: y.centre(), source },
    { x: x.start(), y: y.start(), source },
    { x: x.end(), y: y.start(), source },
    { x: x.start(), y: y.end(), source },
    { x: x.end(), y: y.end(), source },
  ];
}

/**
 * {element, box} of those elements whose box meets the viewport. `atRest`, when given, takes in `boxes` the box of every
 * element of the scanned document, in view or not, and in `unboxed` every element, of that document or of a frame in
 * it, that has no box.
 */
export function inViewport(elements, atRest = null) {
  const { innerWidth, innerHeight } = window;
  const visible = [];
  for (const element of elements) {
    const box = attempt(() => viewportBoxOf(element));
    if (atRest && box) {
      if (element.ownerDocument === document) atRest.boxes.set(element, box);
      if (!hasExtent(box)) atRest.unboxed.add(element);
    }
    if (box?.top < innerHeight && box.bottom > 0 && box.left < innerWidth && box.right > 0)
      natives.push(visible, { element, box });
  }
  return visible;
}

/** The points on the element's own box within the region, as they would be made for it there; none when it has none. */
export function pointsOnElement(element, region) {
  return attempt(() => pointsOn(element, viewportBoxOf(element), region)) ?? [];
}

/** `visible` is what `inViewport` answered. */
export function anchorPoints(visible, region) {
  const points = [];
  for (const { element, box } of visible) {
    const own = attempt(() => pointsOn(element, box, region));
    if (own) natives.push(points, ...own);
  }
  for (let y = region.top; y <= region.bottom; y += GRID_PX) {
    for (let x = region.left; x <= region.right; x += GRID_PX) natives.push(points, { x, y, source: null });
  }
  return points;
}
