// Reads of the DOM that hold up in a hostile page.
//
// A form exposes its controls as properties, so `<input name="children">` hides `form.children`. The reads that walks
// depend on therefore go through the prototypes.

import { CONTAINER_NAME, builtins, builtinsOf } from "./builtins.js";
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

/**
 * Tag names in lower case, by tag name. Walks ask for the tag of every element, and elements share few names; a page
 * that makes up more names than this has the rest lowered at each call.
 */
const lowerCaseTags = new Map();
const MAX_LOWER_CASE_TAGS = 1024;

export function tagOf(element) {
  const tagName = tagNameOf(element);
  let tag = lowerCaseTags.get(tagName);
  if (tag === undefined) {
    tag = natives.toLowerCase(tagName);
    if (lowerCaseTags.size < MAX_LOWER_CASE_TAGS) lowerCaseTags.set(tagName, tag);
  }
  return tag;
}
/** Only a form has a `nodeType` that is an object: its control of that name. */
export const isElement = (node) => node?.nodeType === 1 || typeof node?.nodeType === "object";
export const isShadowRoot = (node) => node?.nodeType === 11 && Boolean(node.host);
export const boxOf = (element) => natives.apply(sample.getBoundingClientRect, element, NO_ARGUMENTS);
const checkVisibility = sample.checkVisibility;
/**
 * None for an element that is not rendered, as under `display: none`; one without area has its box. That an HTML
 * element is visible tells that it has a box, which the engine answers sooner than it lists the boxes. They are listed
 * for any other: one found not visible may be laid out all the same, as under `content-visibility: hidden`.
 */
export function isRendered(element) {
  if (checkVisibility !== undefined && namespaceOf(element) === XHTML_NAMESPACE) {
    // A box may hold no fragment where it is a break, as a word break, or a line break in a ruby.
    const tag = localNameOf(element);
    if (tag !== "br" && tag !== "wbr" && natives.apply(checkVisibility, element, NO_ARGUMENTS)) return true;
  }
  return natives.call(sample.getClientRects, element).length > 0;
}

const SKIPPED_TOO = Object.freeze({ contentVisibilityAuto: true });
/**
 * Whether the engine lays the element out now: it has a box, and no `content-visibility` of its own or of an ancestor
 * skips its content. False where the engine cannot be asked.
 */
export const isLaidOut = (element) =>
  checkVisibility !== undefined && natives.apply(checkVisibility, element, [SKIPPED_TOO]) === true;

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

/** The element children of each of `parents`, in one list in their order, without a list for each parent. */
export function childrenOfEach(parents) {
  const children = [];
  for (let index = 0; index < parents.length; index++) {
    const parent = parents[index];
    const first = isElement(parent) ? firstChildOf(parent) : parent.firstElementChild;
    for (let child = first; child; child = nextSiblingOf(child)) children[children.length] = child;
  }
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

// A map of a plane into another as the browser shows a plane through transforms, of two dimensions or of three with
// perspective: the point (u, v) goes to (origin + u × xAxis + v × yAxis) / (1 + u × perspective.x + v ×
// perspective.y), where {x, y} is the origin. Without perspective it keeps straight lines straight and parallel ones
// parallel; with it, parallel lines meet, and a box goes to a quadrilateral that is no parallelogram.
const IDENTITY = Object.freeze({
  x: 0,
  y: 0,
  xAxis: { x: 1, y: 0 },
  yAxis: { x: 0, y: 1 },
  perspective: { x: 0, y: 0 },
});

/** The rows of the map's matrix, which takes (u, v, 1) to a multiple of (x, y, 1). */
const rowsOf = ({ x, y, xAxis, yAxis, perspective = IDENTITY.perspective }) => [
  [xAxis.x, yAxis.x, x],
  [xAxis.y, yAxis.y, y],
  [perspective.x, perspective.y, 1],
];

/** The map of a matrix, scaled so that it keeps its last entry 1; null where the matrix does not make one. */
function mapOfRows(rows) {
  const scale = rows[2][2];
  if (!(Math.abs(scale) > 1e-12)) return null;
  const [first, second, third] = natives.map(rows, (row) => natives.map(row, (entry) => entry / scale));
  const map = {
    x: first[2],
    y: second[2],
    xAxis: { x: first[0], y: second[0] },
    yAxis: { x: first[1], y: second[1] },
    perspective: { x: third[0], y: third[1] },
  };
  return natives.every([first, second, third], (row) => natives.every(row, Number.isFinite)) ? map : null;
}

function product(outer, inner) {
  const rows = [];
  for (let row = 0; row < 3; row++) {
    rows[row] = [];
    for (let column = 0; column < 3; column++) {
      let sum = 0;
      for (let index = 0; index < 3; index++) sum += outer[row][index] * inner[index][column];
      rows[row][column] = sum;
    }
  }
  return rows;
}

/** Where `map` takes the point; null beyond its horizon. */
export function mapPoint(map, { x, y }) {
  const [first, second, third] = rowsOf(map);
  const depth = third[0] * x + third[1] * y + 1;
  if (!(depth > 1e-9)) return null;
  return {
    x: (first[0] * x + first[1] * y + first[2]) / depth,
    y: (second[0] * x + second[1] * y + second[2]) / depth,
  };
}

/** The point that `map` takes to `point`; null where the map flattens the plane. */
export function unmapPoint(map, { x, y }) {
  const [[a, b, c], [d, e, f], [g, h, i]] = rowsOf(map);
  // The adjugate of the matrix is its inverse up to a factor, which the division by the last coordinate cancels.
  const determinant = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  if (!(Math.abs(determinant) > 1e-9)) return null;
  const u = (e * i - f * h) * x + (c * h - b * i) * y + (b * f - c * e);
  const v = (f * g - d * i) * x + (a * i - c * g) * y + (c * d - a * f);
  const w = (d * h - e * g) * x + (b * g - a * h) * y + (a * e - b * d);
  return Math.abs(w) > 1e-12 ? { x: u / w, y: v / w } : null;
}

/** The bounds of where `map` takes the box's corners: those of the quadrilateral that the browser shows. */
export function mapBox(map, { x, y, width, height }) {
  const corners = natives.map(
    [
      [x, y],
      [x + width, y],
      [x + width, y + height],
      [x, y + height],
    ],
    ([u, v]) => mapPoint(map, { x: u, y: v }) ?? { x: u, y: v },
  );
  const xs = natives.map(corners, (corner) => corner.x);
  const ys = natives.map(corners, (corner) => corner.y);
  const left = Math.min(...xs);
  const top = Math.min(...ys);
  return new DOMRect(left, top, Math.max(...xs) - left, Math.max(...ys) - top);
}

/** `outer` after `inner`. */
export function composedMap(outer, inner) {
  return mapOfRows(product(rowsOf(outer), rowsOf(inner))) ?? { ...IDENTITY, ...mapPoint(outer, inner) };
}

/** `map`, then a move by (x, y). */
export const shiftedMap = (map, x, y) => composedMap({ ...IDENTITY, x, y }, map);

/**
 * The map that takes each of four points to its counterpart; null where three of either lie on one line. Each point
 * gives two equations of the eight unknown entries, solved by elimination.
 */
function mapThrough(from, to) {
  const equations = [];
  for (let index = 0; index < 4; index++) {
    const { x: u, y: v } = from[index];
    const { x, y } = to[index];
    natives.push(equations, [u, v, 1, 0, 0, 0, -x * u, -x * v, x], [0, 0, 0, u, v, 1, -y * u, -y * v, y]);
  }
  for (let column = 0; column < 8; column++) {
    let pivot = column;
    for (let row = column + 1; row < 8; row++) {
      if (Math.abs(equations[row][column]) > Math.abs(equations[pivot][column])) pivot = row;
    }
    if (!(Math.abs(equations[pivot][column]) > 1e-12)) return null;
    [equations[column], equations[pivot]] = [equations[pivot], equations[column]];
    for (let row = 0; row < 8; row++) {
      const factor = equations[row][column] / equations[column][column];
      if (row === column || factor === 0) continue;
      for (let entry = column; entry < 9; entry++) equations[row][entry] -= factor * equations[column][entry];
    }
  }
  const h = natives.map(equations, (equation, index) => equation[8] / equation[index]);
  return mapOfRows([
    [h[0], h[1], h[2]],
    [h[3], h[4], h[5]],
    [h[6], h[7], 1],
  ]);
}

/** The events that place points: each has a type of its own, which no page can have learnt to listen for. */
const PLACING_EVENT = `${CONTAINER_NAME}.placing`;
let placings = 0;

/**
 * Where the browser places a point of a frame element's viewport within the element, from the edge of its padding:
 * through all that holds it as the browser lays it out, a slot of a shadow root, a transform or a perspective. The
 * browser reads an event's offset there; that of a pointer event keeps the fractions of a pixel. The event, its
 * dispatch and its offsets are the platform's, whatever the page replaced. It does not bubble, and its type is new at
 * every call, so that only a listener for that very type on the frame's way could hear it first: ours is on the frame
 * itself. Null where the point cannot be placed.
 */
function placedInFrame(frame, { x, y }) {
  const { PointerEvent, accessors } = builtins();
  if (!PointerEvent) return null;
  const view = frame.ownerDocument.defaultView;
  const type = `${PLACING_EVENT}.${++placings}.${natives.slice(natives.toString(Math.random(), 36), 2)}`;
  let placed = null;
  const listener = (event) => {
    const { offsetX, offsetY } = accessors.mouseEvent;
    placed = { x: natives.call(offsetX, event), y: natives.call(offsetY, event) };
  };
  natives.addEventListener(frame, type, listener, true);
  try {
    natives.dispatchEvent(frame, new PointerEvent(type, { clientX: x, clientY: y, view, bubbles: false }));
  } finally {
    natives.removeEventListener(frame, type, listener, true);
  }
  return placed;
}

/** Where the points to place stand, as shares of the frame's box from each of its edges: its corners, else within. */
const PLACED_SHARES = [0, 0.25];
const PLACING_TOLERANCE_PX = 1.5;
/** How far from where they lie the browser gives points, in the fractions of a pixel of a pointer event's offsets. */
const PLACED_WITHIN_PX = 0.01;

/** The corners of a box, clockwise from its top left. */
const cornersOf = ({ x, y, width, height }) => [
  { x, y },
  { x: x + width, y },
  { x: x + width, y: y + height },
  { x, y: y + height },
];

/**
 * Where the browser places `points` of the frame's owner document's viewport in the frame's content, and the map that
 * takes those places back to the points; null where a point cannot be placed.
 */
function mapByPlacing(frame, points, padding) {
  const placed = natives.map(points, (point) => attempt(() => placedInFrame(frame, point), null));
  if (!natives.every(placed, Boolean)) return null;
  const inContent = natives.map(placed, (point) => ({ x: point.x - padding.x, y: point.y - padding.y }));
  return { inContent, map: mapThrough(inContent, points) };
}

/**
 * How a frame element shows its document in the coordinates of its own viewport: the map of the document's viewport
 * there, through all that holds the frame as the browser lays it out. A frame that nothing turns, stretches or shows in
 * perspective has its content at the corner of its box within its border and padding. Otherwise the map is the one that
 * takes where the browser places four points of the frame's box back to those points, kept only when it puts the
 * frame's box where the browser shows it. Where no point can be placed, a frame whose box is its border box at its size
 * has its content at the corner, and any other has no map: null, and nothing is placed by it. A CSS zoom around the
 * frame enlarges its document as it does its box. A box of the frame's document goes to the bounds of its mapped
 * corners; a point maps as a point.
 */
export function frameContentMapOf(frame) {
  const box = boxOf(frame);
  // The frame's own lengths are those before the zoom around it; the page's boxes and an event's offsets are after it,
  // and its document is shown enlarged by it.
  const zoom = zoomOf(frame);
  const zoomed = (map) =>
    zoom === 1 ? map : composedMap(map, { ...IDENTITY, xAxis: { x: zoom, y: 0 }, yAxis: { x: 0, y: zoom } });
  const ownInset = frameContentInsetOf(frame);
  const inset = { x: ownInset.x * zoom, y: ownInset.y * zoom };
  const content = { ...IDENTITY, x: box.x + inset.x, y: box.y + inset.y };
  if (!hasExtent(box)) return zoomed(content);
  const padding = { x: inset.x - frame.clientLeft * zoom, y: inset.y - frame.clientTop * zoom };
  // The frame's border box, from the edge of its content.
  const border = { x: -inset.x, y: -inset.y, width: frame.offsetWidth * zoom, height: frame.offsetHeight * zoom };
  const near = (first, second, tolerance) => Math.abs(first - second) <= tolerance;
  const isShown = (map) => {
    const shown = map && mapBox(map, border);
    return (
      Boolean(shown) &&
      natives.every(["x", "y", "right", "bottom"], (edge) => near(shown[edge], box[edge], PLACING_TOLERANCE_PX))
    );
  };
  for (const share of PLACED_SHARES) {
    const inner = { x: box.x + box.width * share, y: box.y + box.height * share };
    const points = cornersOf({ ...inner, width: box.width * (1 - 2 * share), height: box.height * (1 - 2 * share) });
    const placed = mapByPlacing(frame, points, padding);
    if (!placed) continue;
    const isMoved = natives.every(
      placed.inContent,
      (point, index) =>
        near(point.x, points[index].x - content.x, PLACED_WITHIN_PX) &&
        near(point.y, points[index].y - content.y, PLACED_WITHIN_PX),
    );
    if (isMoved) return zoomed(content);
    if (isShown(placed.map)) return zoomed(placed.map);
  }
  // Where no point could be placed, only a frame whose box is its border box at its size is surely not transformed.
  const isUntransformed =
    near(box.width, border.width, PLACING_TOLERANCE_PX) && near(box.height, border.height, PLACING_TOLERANCE_PX);
  return isUntransformed ? zoomed(content) : null;
}

/** The CSS zoom of an element, with that of all that holds it in its document; 1 where the browser tells none. */
function zoomOf(element) {
  const zoom = attempt(() => Number(element.currentCSSZoom), 1);
  return Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
}

/**
 * The map of the viewport of `ownerDocument`, the scanned document's or that of a frame in it, into the scanned one;
 * null where a frame on the way shows its document in a way that cannot be told.
 */
export function viewportMapOf(ownerDocument) {
  const frame = ownerDocument === document ? null : frameElementOf(ownerDocument);
  if (!frame) return IDENTITY;
  const outer = viewportMapOf(frame.ownerDocument);
  const own = outer && frameContentMapOf(frame);
  return own && composedMap(outer, own);
}

/** A box of an element of `ownerDocument`, in the coordinates of the scanned document's viewport; null where unknown. */
export function inScannedViewport(box, ownerDocument) {
  if (ownerDocument === document) return box;
  const map = viewportMapOf(ownerDocument);
  return map && mapBox(map, box);
}

/** The element's box in the coordinates of the scanned document's viewport; null where it cannot be placed there. */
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

/** Overflow below this is not scrolled through by the scan. */
const MIN_OVERFLOW_PX = 10;

/**
 * The axes on which the element scrolls its content, as {vertical, horizontal}: those whose overflow is "auto" or
 * "scroll" and that hide more of it than a few pixels. Null where neither does.
 */
export function scrollAxesOf(element) {
  const { overflowX, overflowY } = styleOf(element);
  const scrolls = (overflow, range) => natives.test(/^(auto|scroll)$/, overflow) && range > MIN_OVERFLOW_PX;
  const vertical = scrolls(overflowY, element.scrollHeight - element.clientHeight);
  const horizontal = scrolls(overflowX, element.scrollWidth - element.clientWidth);
  return vertical || horizontal ? { vertical, horizontal } : null;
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
  /** The siblings of each tag counted so far, for the parent being numbered: one map serves every parent. */
  #counts = new Map();

  /** The number of earlier siblings with the element's tag. */
  of(element) {
    const known = this.#indexes.get(element);
    if (known !== undefined) return known;
    this.#number(parentOf(element) ?? element.parentNode);
    return this.#indexes.get(element) ?? 0;
  }

  #number(parent) {
    const counts = this.#counts;
    counts.clear();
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
