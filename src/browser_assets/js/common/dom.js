// Reads of the DOM that hold up in a hostile page.
//
// A form exposes its controls as properties, so `<input name="children">` hides `form.children`. The reads that walks
// depend on therefore go through the prototypes.

import { builtinsOf } from "./builtins.js";
import { natives } from "./natives.js";

export const XHTML_NAMESPACE = "http://www.w3.org/1999/xhtml";

/** Reaches the prototypes without the globals `Node` and `Element`, names that pages like to reuse. */
const sample = document.createElementNS(XHTML_NAMESPACE, "div");
const sampleSlot = document.createElementNS(XHTML_NAMESPACE, "slot");

/** Of a call that takes none. Walks call the readers below for every node, where a spread of arguments would count. */
const NO_ARGUMENTS = Object.freeze([]);

function reader(name) {
  const get = natives.__lookupGetter__(sample, name);
  return (element) => natives.apply(get, element, NO_ARGUMENTS);
}

export const parentOf = reader("parentElement");
export const tagNameOf = reader("tagName");
export const localNameOf = reader("localName");
export const namespaceOf = reader("namespaceURI");
export const idOf = reader("id");
export const previousSiblingOf = reader("previousElementSibling");
export const textOf = reader("textContent");
const nextSiblingOf = reader("nextElementSibling");
export const firstChildOf = reader("firstElementChild");
const firstNodeOf = reader("firstChild");
const nextNodeOf = reader("nextSibling");
/** The slot that an element is assigned to, when it sees that slot: one in a closed shadow root it does not. */
export const assignedSlotOf = reader("assignedSlot");
export const parentNodeOf = reader("parentNode");

export const tagOf = (element) => natives.toLowerCase(tagNameOf(element));
/** Only a form has a `nodeType` that is an object: its control of that name. */
export const isElement = (node) => node?.nodeType === 1 || typeof node?.nodeType === "object";
export const isShadowRoot = (node) => node?.nodeType === 11 && Boolean(node.host);
export const boxOf = (element) => natives.apply(sample.getBoundingClientRect, element, NO_ARGUMENTS);
/** None for an element that is not rendered, as under `display: none`; one without area has its box. */
export const isRendered = (element) => natives.call(sample.getClientRects, element).length > 0;

/** Empty for an SVG element, which has no rendered text of its own, and for a form that hides the property. */
export function renderedTextOf({ innerText }) {
  return typeof innerText === "string" ? innerText : "";
}

/** The root of the node's tree: its document, or the shadow root that it lies in. */
export const rootNodeOf = (node) => natives.getRootNode(node);

export const isSlot = (node) => isElement(node) && tagOf(node) === "slot" && node.namespaceURI === XHTML_NAMESPACE;

/** The nodes assigned to a slot: none for one that shows its fallback content, or that lies outside a shadow tree. */
export const assignedNodesOf = (slot) => natives.call(sampleSlot.assignedNodes, slot);

/**
 * The nodes that `node` shows in the composed tree: those assigned to a slot, or else its own children, which for a
 * slot are its fallback content.
 */
export function shownChildNodes(node) {
  const assigned = isSlot(node) ? assignedNodesOf(node) : [];
  return assigned.length > 0 ? [...assigned] : childNodesOf(node);
}

// Every walk of a tree lists children here: plain loops.

/** The child nodes of an element, a document or a shadow root. */
export function childNodesOf(parent) {
  const nodes = [];
  for (let node = firstNodeOf(parent); node; node = nextNodeOf(node)) nodes[nodes.length] = node;
  return nodes;
}

/** The nodes of a node list, such as those that a mutation record added or removed, as an array. */
export function listedNodes(list) {
  const nodes = [];
  for (let index = 0; index < list.length; index++) nodes[nodes.length] = list[index];
  return nodes;
}

/** The child elements of an element, a document or a shadow root. */
export function childrenOf(parent) {
  const children = [];
  const first = isElement(parent) ? firstChildOf(parent) : parent.firstElementChild;
  for (let child = first; child; child = nextSiblingOf(child)) children[children.length] = child;
  return children;
}

/** The frame element that shows the document `node`; null for any other node, and across origins. */
export function frameElementOf(node) {
  try {
    return (node?.nodeType === 9 && node.defaultView?.frameElement) || null;
  } catch {
    return null;
  }
}

// A map of a plane into another that keeps lines straight and parallel ones parallel, as CSS transforms of two
// dimensions do: the point (u, v) goes to origin + u × xAxis + v × yAxis, where {x, y} is the origin.
const IDENTITY = { x: 0, y: 0, xAxis: { x: 1, y: 0 }, yAxis: { x: 0, y: 1 } };

const along = ({ xAxis, yAxis }, u, v) => ({ x: u * xAxis.x + v * yAxis.x, y: u * xAxis.y + v * yAxis.y });

/** Where `map` takes the point. */
export function mapPoint(map, { x, y }) {
  const moved = along(map, x, y);
  return { x: map.x + moved.x, y: map.y + moved.y };
}

/** The point that `map` takes to `point`; null where the map flattens the plane. */
export function unmapPoint(map, { x, y }) {
  const { xAxis, yAxis } = map;
  const determinant = xAxis.x * yAxis.y - yAxis.x * xAxis.y;
  if (!(Math.abs(determinant) > 1e-9)) return null;
  const dx = x - map.x;
  const dy = y - map.y;
  return { x: (dx * yAxis.y - yAxis.x * dy) / determinant, y: (xAxis.x * dy - dx * xAxis.y) / determinant };
}

/** The bounds of where `map` takes the box's corners. */
export function mapBox(map, { x, y, width, height }) {
  const corners = natives.map(
    [
      [x, y],
      [x + width, y],
      [x + width, y + height],
      [x, y + height],
    ],
    ([u, v]) => mapPoint(map, { x: u, y: v }),
  );
  const xs = natives.map(corners, (corner) => corner.x);
  const ys = natives.map(corners, (corner) => corner.y);
  const left = Math.min(...xs);
  const top = Math.min(...ys);
  return new DOMRect(left, top, Math.max(...xs) - left, Math.max(...ys) - top);
}

/** `outer` after `inner`. */
export function composedMap(outer, inner) {
  return {
    ...mapPoint(outer, inner),
    xAxis: along(outer, inner.xAxis.x, inner.xAxis.y),
    yAxis: along(outer, inner.yAxis.x, inner.yAxis.y),
  };
}

const ANGLE_UNITS = { deg: Math.PI / 180, rad: 1, grad: Math.PI / 200, turn: 2 * Math.PI };

/** The part of a computed `transform`, `rotate` and `scale` that turns and stretches, without the shift. */
function linearPartOf({ transform, rotate, scale }) {
  const numbers = (text) => natives.map(natives.match(text, /-?[\d.]+(?:e[-+]?\d+)?/gi) ?? [], Number);
  let part = IDENTITY;
  if (rotate && rotate !== "none") {
    // Only a turn within the page's plane: the angle alone, or about the z axis.
    const [, axis, amount, unit] =
      natives.exec(/^(?:(z|0 0 1) )?(-?[\d.]+(?:e[-+]?\d+)?)(deg|rad|grad|turn)$/i, rotate) ?? [];
    const angle = amount === undefined ? 0 : Number(amount) * ANGLE_UNITS[natives.toLowerCase(unit)];
    if (axis !== undefined || amount !== undefined) {
      const [cos, sin] = [Math.cos(angle), Math.sin(angle)];
      part = { ...IDENTITY, xAxis: { x: cos, y: sin }, yAxis: { x: -sin, y: cos } };
    }
  }
  if (scale && scale !== "none") {
    const factors = natives.map(natives.split(natives.trim(scale), /\s+/), (factor) =>
      natives.endsWith(factor, "%") ? parseFloat(factor) / 100 : parseFloat(factor),
    );
    const [sx, sy = sx] = factors;
    if (Number.isFinite(sx) && Number.isFinite(sy))
      part = composedMap(part, { ...IDENTITY, xAxis: { x: sx, y: 0 }, yAxis: { x: 0, y: sy } });
  }
  if (transform && transform !== "none") {
    const values = numbers(transform);
    // matrix(a, b, c, d, e, f), or the 16 values of matrix3d by columns.
    const [a, b, c, d] = values.length === 16 ? [values[0], values[1], values[4], values[5]] : values;
    if (natives.every([a, b, c, d], Number.isFinite))
      part = composedMap(part, { x: 0, y: 0, xAxis: { x: a, y: b }, yAxis: { x: c, y: d } });
  }
  return part;
}

/** The box of an element before any transform, as its layout sizes it. */
function layoutSizeOf(element, style) {
  const sum = (names) => natives.reduce(names, (total, name) => total + (parseFloat(style[name]) || 0), 0);
  const isBorderBox = style.boxSizing === "border-box";
  const width = parseFloat(style.width);
  const height = parseFloat(style.height);
  if (!Number.isFinite(width) || !Number.isFinite(height))
    return { width: element.offsetWidth, height: element.offsetHeight };
  const sides = (first, second) =>
    isBorderBox ? 0 : sum([`border${first}Width`, `padding${first}`, `padding${second}`, `border${second}Width`]);
  return { width: width + sides("Left", "Right"), height: height + sides("Top", "Bottom") };
}

/**
 * How a frame element shows its document in the coordinates of its own viewport: the map of the document's viewport
 * there, through the transforms of the frame and of all that holds it in its document. A box of the frame's document
 * goes to the bounds of its mapped corners; a point maps as a point.
 */
export function frameContentMapOf(frame) {
  let linear = IDENTITY;
  for (let node = frame; node; node = parentInDocumentOf(node))
    linear = composedMap(linearPartOf(styleOf(node)), linear);
  const style = styleOf(frame);
  const { width, height } = layoutSizeOf(frame, style);
  // The transforms shift the frame too; its box, the bounds of its transformed border box, tells by how much.
  const corners = natives.map(
    [
      [0, 0],
      [width, 0],
      [width, height],
      [0, height],
    ],
    ([u, v]) => along(linear, u, v),
  );
  const box = boxOf(frame);
  const shift = {
    x: box.x - Math.min(...natives.map(corners, (corner) => corner.x)),
    y: box.y - Math.min(...natives.map(corners, (corner) => corner.y)),
  };
  const inset = frameContentInsetOf(frame);
  return composedMap({ ...shift, xAxis: linear.xAxis, yAxis: linear.yAxis }, { ...IDENTITY, ...inset });
}

/** The map of the viewport of `ownerDocument`, the scanned document's or that of a frame in it, into the scanned one. */
export function viewportMapOf(ownerDocument) {
  const frame = ownerDocument === document ? null : frameElementOf(ownerDocument);
  if (!frame) return IDENTITY;
  return composedMap(viewportMapOf(frame.ownerDocument), frameContentMapOf(frame));
}

/** A box of an element of `ownerDocument`, in the coordinates of the scanned document's viewport. */
export function inScannedViewport(box, ownerDocument) {
  if (ownerDocument === document) return box;
  return mapBox(viewportMapOf(ownerDocument), box);
}

/** The element's box in the coordinates of the scanned document's viewport. */
export function viewportBoxOf(element) {
  return inScannedViewport(boxOf(element), element.ownerDocument);
}

/** How far a frame element's content, its document's viewport, lies inside its box: its border and its padding. */
export function frameContentInsetOf(frame) {
  const { paddingLeft, paddingTop } = styleOf(frame);
  return { x: frame.clientLeft + parseFloat(paddingLeft), y: frame.clientTop + parseFloat(paddingTop) };
}

/** The document of a same-origin frame element, else null. */
export function frameDocumentOf(element) {
  try {
    return element.contentDocument?.nodeType === 9 ? element.contentDocument : null;
  } catch {
    return null;
  }
}

/**
 * The frame element whose document `element` scrolls as that frame's viewport, when it is the scroller of a same-origin
 * frame's document; else null.
 */
export function frameScrolledBy(element) {
  const owner = element.ownerDocument;
  return owner !== document && element === owner.scrollingElement ? frameElementOf(owner) : null;
}

/** The parent element or shadow host, within the element's own document. */
export function parentInDocumentOf(element) {
  const above = element.parentNode;
  return parentOf(element) ?? (isShadowRoot(above) ? above.host : null);
}

/** The parent element, shadow host or frame element. */
export function composedParentOf(element) {
  return parentInDocumentOf(element) ?? frameElementOf(element.parentNode);
}

/** The computed style through the element's own window, with the function that its bootstrap kept. */
export function styleOf(element, pseudoElement) {
  const view = element.ownerDocument.defaultView ?? window;
  const computed = view === window ? getComputedStyle : (builtinsOf(view)?.getComputedStyle ?? view.getComputedStyle);
  return natives.call(computed, view, element, pseudoElement);
}

/** What `read` answers, or `fallback` when the page makes it throw. */
export function attempt(read, fallback) {
  try {
    return read();
  } catch {
    return fallback;
  }
}

/** What a thrown value says: its message, or else its text; "" where neither reads. */
export function messageOf(thrown) {
  return attempt(() => (thrown instanceof Error ? thrown.message : String(thrown)), "");
}

/**
 * The element with `id` in a document or shadow root, or null. Should that lookup throw, as it does where an element
 * called "getElementById" hides the document's own, the root's document is asked; should that throw too, null.
 */
export function elementById(root, id) {
  try {
    return root.getElementById(id);
  } catch {
    return attempt(() => (root.ownerDocument ?? root).getElementById(id), null);
  }
}

/**
 * Whether `node` holds an element that one of `selectors` finds. Each is asked on its own: the engine answers a list of
 * selectors over a long subtree many times slower than it answers each of them.
 */
export const holdsAny = (node, selectors) =>
  natives.some(selectors, (selector) => natives.querySelector(node, selector) !== null);

/** A map that is safe for keys of the page's choosing, such as "__proto__". */
export const dictionary = () => Object.create(null);

/** `map.get(key)`, storing what `create` answers when there is none yet. */
export function cached(map, key, create) {
  let value = map.get(key);
  if (value === undefined) map.set(key, (value = create(key)));
  return value;
}

/** Numbers all children of a parent at once, so that long lists cost linear time. Valid while the DOM is unchanged. */
export class SiblingIndex {
  #indexes = new Map();

  /** The number of earlier siblings with the element's tag. */
  of(element) {
    if (!this.#indexes.has(element)) this.#number(parentOf(element) ?? element.parentNode);
    return this.#indexes.get(element) ?? 0;
  }

  #number(parent) {
    const counts = new Map();
    for (const child of parent ? childrenOf(parent) : []) {
      const tagName = tagNameOf(child);
      const index = counts.get(tagName) ?? 0;
      this.#indexes.set(child, index);
      counts.set(tagName, index + 1);
    }
  }
}

/** A box in whole pixels. Adding zero turns -0 into 0. */
export function roundedBox({ x, y, width, height }) {
  return { x: Math.round(x) + 0, y: Math.round(y) + 0, width: Math.round(width), height: Math.round(height) };
}

export const hasExtent = ({ width, height }) => width !== 0 || height !== 0;

/** Whether the point lies in the box, edges included. */
export const boxHolds = (box, { x, y }) =>
  x >= box.x && x <= box.x + box.width && y >= box.y && y <= box.y + box.height;

/** Whether `element` is `ancestor` or lies within it, across shadow roots and frames. */
export function isWithin(element, ancestor) {
  let node = element;
  while (node && node !== ancestor) node = composedParentOf(node);
  return node === ancestor;
}

/**
 * The mutation records of a batch that change something. An attribute or a text that the batch leaves at the value it
 * had before it is unchanged, however often it was set meanwhile, as that of a row whose slot a list takes away and
 * gives back; the first record of each holds the value from before, and stands for all of them when it has changed.
 */
export function changedRecords(records) {
  const taken = new Map();
  return natives.filter(records, (record) => {
    const { type, target, attributeNamespace, attributeName, oldValue } = record;
    if (type !== "attributes" && type !== "characterData") return true;
    const key = type === "attributes" ? `${attributeNamespace ?? ""} ${attributeName}` : "";
    const keys = taken.get(target) ?? new Set();
    taken.set(target, keys);
    if (keys.has(key)) return false;
    keys.add(key);
    if (type === "characterData") return target.data !== oldValue;
    return attempt(() => natives.getAttribute(target, attributeName), null) !== oldValue;
  });
}
