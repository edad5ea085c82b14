// Virtual lists mount only the rows in view. The sweep scrolls through each of them and reads the rows that appear.

import { natives } from "../../browser_assets/js/common/natives.js";
import { findShadowRoot } from "../../browser_assets/js/common/container.js";
import {
  XHTML_NAMESPACE,
  attempt,
  boxOf,
  hasExtent,
  isElement,
  isShadowRoot,
  parentNodeOf,
  parentOf,
  rootNodeOf,
  shownChildNodes,
  styleOf,
  tagOf,
} from "../../browser_assets/js/common/dom.js";
import { boundedKey } from "../../browser_assets/js/common/node_key.js";
import { slotOf } from "../../browser_assets/js/common/shadow_roots.js";
import {
  nextFrame,
  scrollPageTo,
  scrollPosition,
  scrollToPosition,
  shortWait,
} from "../../browser_assets/js/common/scrolling.js";
import { collapse } from "../../browser_assets/js/common/strings.js";
import { composedText, flatChildNodes } from "../../browser_assets/js/common/text.js";
import { NodePaths, hasText, shownParentOf } from "./nodes.js";
import { Presentation } from "./presentation.js";
import { walkTrees } from "./walk.js";

const MAX_WINDOWS = 64;
/** How long a region whose view is largely blank after a scroll is given to mount the rows that belong there. */
const MOUNT_WAIT_MS = 200;
const IDENTITY_ATTRIBUTES = ["aria-rowindex", "data-index", "data-row-index", "data-key", "data-id", "id"];
/** Those that say which row of the list an element shows, where the others may name the element that shows it. */
const INDEX_ATTRIBUTES = natives.slice(IDENTITY_ATTRIBUTES, 0, 3);
/** Content without text of its own that takes up room in a pane, as rows do. */
const EMBEDDED = "img, svg, picture, video, audio, canvas, iframe, object, embed, input, select, textarea, button";

const BUDGET_SPENT_BEFORE = "Virtualized content could not be accumulated after source capture reached its bound.";
const BUDGET_SPENT_WITHIN =
  "A virtualized scroll region was only partially accumulated before source capture reached its bound.";
const TOO_MANY_WINDOWS = `A virtualized scroll region exceeded the ${MAX_WINDOWS}-window capture bound.`;
const NOTHING_REVEALED =
  "A virtualized scroll region was initially positioned below its first row and revealed no rows when scrolled.";

const NOT_READ = "A scroll region could not be read, so any unmounted rows that it holds were not read.";
const NOT_MOVED = "A virtualized scroll region did not move when scrolled, so its unmounted rows were not read.";
const NOTHING_MOUNTED = `A virtualized scroll region mounted no rows within ${MOUNT_WAIT_MS} ms of being scrolled, so its unmounted rows were not read.`;

function warn(output, message, { path }) {
  natives.push(output.warnings, { code: "virtual_scroll_incomplete", message, path, cause: "unmounted-content" });
}

/**
 * What an element shows: the elements of its shadow root, a closed one too, else its children, or for a slot the
 * elements assigned to it. A component's rows may be either, below the pane that scrolls them.
 */
const childrenOf = (element) => natives.filter(flatChildNodes(element), isElement);

/** The elements shown beside an element, itself among them: those of the slot that shows it, else its parent's. */
const siblingsOf = (element) =>
  natives.filter(shownChildNodes(slotOf(element, findShadowRoot) ?? parentNodeOf(element)), isElement);

/** The slot that shows an element, also one in a closed shadow root, else its parent. */
const slotOrParentOf = (element) => slotOf(element, findShadowRoot) ?? parentOf(element);

const isPositioned = (element) => attempt(() => styleOf(element).position) === "absolute";

/** Whether an absolutely positioned descendant holds text, as the rows of most virtual lists do. */
function holdsPositionedText(parent) {
  return natives.some(childrenOf(parent), (child) =>
    isPositioned(child) ? hasText(composedText(child)) : holdsPositionedText(child),
  );
}

/** Pinned elements, such as a sticky head, stay in view wherever the region is scrolled. */
const isPinned = (element) =>
  natives.includes(
    ["sticky", "fixed"],
    attempt(() => styleOf(element).position),
  );

/**
 * Whether the parts of an element that hold text lie one below another, as the rows of a list do, rather than side by
 * side, as the cells of one row do. A lone part stands for what it holds; pinned parts lie where the view is.
 */
function stacksParts(element, viewHeight) {
  const boxes = natives.filter(
    natives.map(
      natives.filter(childrenOf(element), (child) => hasText(composedText(child)) && !isPinned(child)),
      boxOf,
    ),
    hasExtent,
  );
  if (boxes.length < 2) return boxes.length === 0 || boxes[0].height > viewHeight;
  return (
    Math.max(...natives.map(boxes, ({ top }) => top)) >= Math.min(...natives.map(boxes, ({ bottom }) => bottom)) - 1
  );
}

/** Whether the element is one of several positioned siblings with text, as the rows that a list places are. */
function isPlacedRow(element) {
  if (!isPositioned(element)) return false;
  const placed = (sibling) => sibling !== element && isPositioned(sibling) && hasText(composedText(sibling));
  return natives.some(siblingsOf(element), placed);
}

/**
 * What has no height, or is taller than the region's view and stacks its parts, holds rows rather than being one; a
 * row that the list places is one however tall it is.
 */
function holdsRows(element, viewHeight) {
  const { height } = boxOf(element);
  if (height === 0) return true;
  if (Math.max(height, element.scrollHeight) <= viewHeight) return false;
  return !isPlacedRow(element) && stacksParts(element, viewHeight);
}

/** Whether there is a box to tell the element by; one shown as its contents has none. */
const hasBox = (element) => hasExtent(boxOf(element));

/**
 * The outermost descendants that hold text and are rows, positioned or in normal flow, and those that hold text but
 * no such rows.
 */
function rowsWithin(parent, viewHeight) {
  return natives.flatMap(childrenOf(parent), (child) => {
    if (!hasText(composedText(child))) return [];
    if (!holdsRows(child, viewHeight)) return [child];
    const rows = rowsWithin(child, viewHeight);
    if (rows.length > 0) return rows;
    return hasBox(child) ? [child] : [];
  });
}

/** Where the region's scrolled content begins, in viewport coordinates. */
function contentOrigin(element) {
  const { left, top } = boxOf(element);
  return { left: left + element.clientLeft - element.scrollLeft, top: top + element.clientTop - element.scrollTop };
}

/** The stretches of [from, to] that none of the [top, bottom] spans covers. */
function gapsBetween(spans, from, to) {
  const gaps = [];
  let reached = from;
  for (const [top, bottom] of natives.toSorted(spans, ([a], [b]) => a - b)) {
    if (top > reached) natives.push(gaps, [reached, Math.min(top, to)]);
    reached = Math.max(reached, bottom);
    if (reached >= to) return gaps;
  }
  return [...gaps, [reached, to]];
}

const spanOf = ({ top, bottom }) => [top, bottom];

/**
 * The stretches of the region's content, as [top, bottom] from its top, that neither rows nor embedded content such
 * as images take up: the space that a virtual list leaves for the rows it has not mounted, wherever it lies.
 */
function blankStretches(element, rows) {
  const origin = contentOrigin(element).top;
  const taken = natives.map(
    natives.filter(natives.map([...rows, ...natives.querySelectorAll(element, EMBEDDED)], boxOf), hasExtent),
    spanOf,
  );
  return gapsBetween(
    natives.map(taken, ([top, bottom]) => [top - origin, bottom - origin]),
    0,
    element.scrollHeight,
  );
}

/** The blank stretches of at least half a view: the margins and gaps between ordinary rows are smaller. */
function spacersOf(element, rows) {
  return natives.filter(blankStretches(element, rows), ([top, bottom]) => bottom - top >= element.clientHeight / 2);
}

const extentOf = (stretches) => natives.reduce(stretches, (sum, [top, bottom]) => sum + bottom - top, 0);

/** The attributes of an element among `names`, as "name=value". */
const attributesOf = (element, names) =>
  natives.map(
    natives.filter(names, (name) => natives.hasAttribute(element, name)),
    (name) => `${name}=${natives.getAttribute(element, name)}`,
  );

/** The row index of the nearest element above the row, within the region, that has one, such as a grid row of cells. */
function inheritedIndexOf(row, region) {
  for (let element = slotOrParentOf(row); element && element !== region; element = slotOrParentOf(element)) {
    const index = attributesOf(element, INDEX_ATTRIBUTES);
    if (index.length > 0) return index;
  }
  return [];
}

/**
 * Tells rows apart, also where the list uses one element for many. A positioned row is told by where the list put
 * it. A row in normal flow moves whenever the space above it changes, so it is told by its row index, else by that of
 * the row it lies in and its text: a list that reuses its elements may keep their ids. Rows alike in all of that count
 * in the order they come in one window.
 */
function rowKeys({ element, path }) {
  const alike = new Map();
  return (row) => {
    if (isPositioned(row)) {
      return JSON.stringify([
        path,
        tagOf(row),
        attributesOf(row, IDENTITY_ATTRIBUTES),
        Math.round(row.offsetTop ?? 0),
        Math.round(row.offsetLeft ?? 0),
        row.style?.top ?? "",
        row.style?.transform ?? "",
        attempt(() => styleOf(row).transform, ""),
      ]);
    }
    const index = attributesOf(row, INDEX_ATTRIBUTES);
    const told = index.length > 0 ? [index] : [inheritedIndexOf(row, element), collapse(composedText(row))];
    const key = boundedKey(JSON.stringify([path, tagOf(row), ...told]));
    const earlier = alike.get(key) ?? 0;
    alike.set(key, earlier + 1);
    return earlier === 0 ? key : boundedKey(JSON.stringify([path, tagOf(row), ...told, earlier]));
  };
}

const keysOf = (region) => new Set(natives.map(region.rows(), rowKeys(region)));
const mountsNew = (region, seenKeys) =>
  natives.some(natives.map(region.rows(), rowKeys(region)), (key) => !seenKeys.has(key));

/**
 * The style first: it is cheaper to read than a box, and rules out almost every element. `presentation`, where given,
 * may tell the element's overflow without a read of its style. What a pane scrolls may stand in its own shadow root,
 * which `shadowRoots` tells.
 */
function isScrollPane(element, shadowRoots, presentation) {
  if (element.namespaceURI !== XHTML_NAMESPACE) return false;
  if (element.childElementCount === 0 && !shadowRoots.of(element)) return false;
  const overflowY = presentation?.knownOverflowY(element) ?? styleOf(element).overflowY;
  if (overflowY !== "auto" && overflowY !== "scroll") return false;
  const { clientHeight } = element;
  if (!(clientHeight > 0 && element.scrollHeight - clientHeight > clientHeight)) return false;
  return element !== document.scrollingElement;
}

const bottomOf = ({ scrollHeight, clientHeight }) => scrollHeight - clientHeight;

/** Instantly, even where the page asks for smooth scrolling. */
async function scrollRegion(element, offsets) {
  element.scrollTo({ ...offsets, behavior: "instant" });
  element.dispatchEvent(new Event("scroll"));
  await shortWait();
}

/**
 * How a region's rows are brought into view: `top()` and `left()` say how far its content is scrolled, `bottom()` how
 * far it can be, `span()` where its view lies as [top, bottom] in viewport coordinates, `origin()` where its content
 * begins in viewport coordinates, and `scrollTo()` scrolls it and lets the page render what came into view.
 */
function paneView(element) {
  return {
    height: () => element.clientHeight,
    contentHeight: () => element.scrollHeight,
    top: () => element.scrollTop,
    left: () => element.scrollLeft,
    bottom: () => bottomOf(element),
    span: () => {
      const top = boxOf(element).top + element.clientTop;
      return [top, top + element.clientHeight];
    },
    origin: () => {
      const { top, left } = boxOf(element);
      return { top: top - element.scrollTop, left: left - element.scrollLeft };
    },
    scrollTo: (offsets) => scrollRegion(element, offsets),
  };
}

const scrollingRoot = () => document.scrollingElement ?? document.documentElement;

/**
 * The view of a block of the page that the window scrolls: its content is the block, scrolled as far as the window
 * has taken the block's top above the top of the viewport (below it, that is negative). The page hears the window's
 * scrolling as it hears a person's.
 */
function windowView(block) {
  const blockTop = () => boxOf(block).top + window.scrollY;
  const height = () => scrollingRoot().clientHeight;
  return {
    height,
    contentHeight: () => boxOf(block).height,
    top: () => window.scrollY - blockTop(),
    left: () => window.scrollX,
    bottom: () => {
      const root = scrollingRoot();
      return Math.max(0, Math.min(boxOf(block).height - height(), bottomOf(root) - blockTop()));
    },
    span: () => {
      const { top, bottom } = boxOf(block);
      return [Math.max(0, top), Math.min(height(), bottom)];
    },
    origin: () => {
      const { top, left } = boxOf(block);
      return { top, left };
    },
    scrollTo: async ({ top, left = window.scrollX }) => {
      scrollPageTo({ x: left, y: blockTop() + top }, false);
      await shortWait();
    },
  };
}

/**
 * A scroll pane with rows, as {element, view, path, shadowPath, rows(), spacers}, `shadowPath` naming the shadow hosts
 * that it lies in. One with positioned rows is a virtual region as it
 * stands, and has no `spacers`. One whose rows lie in normal flow may be virtual: then blank space of at least half a
 * view stands in for the rows it has not mounted, and scrolling into that space tells.
 */
function regionOf(element, paths, shadowRoots) {
  if (!isScrollPane(element, shadowRoots)) return undefined;
  const viewHeight = element.clientHeight;
  const region = { element, view: paneView(element), path: undefined, shadowPath: [], spacers: undefined };
  region.rows = () => rowsWithin(element, viewHeight);
  if (!holdsPositionedText(element)) {
    const rows = region.rows();
    if (rows.length === 0) return undefined;
    region.spacers = spacersOf(element, rows);
    if (region.spacers.length === 0) return undefined;
  }
  region.path = paths.composed(element);
  region.shadowPath = paths.hostsAbove(element);
  return region;
}

/** The document's elements and those of the shadow roots that the walk enters, each root after its host. */
function composedElements(shadowRoots) {
  const elements = [];
  const collect = (root) => {
    const found = natives.querySelectorAll(root, "*");
    for (let index = 0; index < found.length; index++) {
      natives.push(elements, found[index]);
      const shadowRoot = shadowRoots.of(found[index]);
      if (shadowRoot) collect(shadowRoot);
    }
  };
  collect(document);
  return elements;
}

/**
 * Whether the window, rather than a pane or a pinned element around it, brings the element's content into view as it
 * scrolls.
 */
function isScrolledByWindow(element) {
  const root = scrollingRoot();
  for (let at = shownParentOf(element); at && at !== root; at = shownParentOf(at)) {
    const { position, overflowY } = styleOf(at);
    if (position === "fixed") return false;
    if ((overflowY === "auto" || overflowY === "scroll") && at.scrollHeight > at.clientHeight) return false;
  }
  return true;
}

/**
 * A block of the page that a list virtualised over the window may fill with the rows in view, as a region whose view
 * is the window's: it places two or more rows with text, is taller than the view, and is mostly blank stretches of at
 * least half a view, which stand for the rows that the list has not mounted. The window must be able to scroll through
 * it. Blank room is common in a page, so only scrolling into it tells, as for a pane whose rows lie in normal flow.
 */
function windowRegionOf(element, paths, shadowRoots) {
  if (element.namespaceURI !== XHTML_NAMESPACE) return undefined;
  if (element.childElementCount < 2 && !shadowRoots.of(element)) return undefined;
  const root = scrollingRoot();
  const viewHeight = root.clientHeight;
  const { height } = boxOf(element);
  if (!(height > viewHeight && bottomOf(root) > viewHeight)) return undefined;
  const placed = natives.filter(childrenOf(element), (child) => isPositioned(child) && hasText(composedText(child)));
  if (placed.length < 2 || isPositioned(element) || !isScrolledByWindow(element)) return undefined;
  const region = { element, view: windowView(element), overWindow: true, path: undefined, shadowPath: [] };
  region.rows = () => rowsWithin(element, viewHeight);
  const origin = boxOf(element).top;
  const taken = natives.map(natives.filter(natives.map(region.rows(), boxOf), hasExtent), spanOf);
  const blank = gapsBetween(
    natives.map(taken, ([top, bottom]) => [top - origin, bottom - origin]),
    0,
    height,
  );
  region.spacers = natives.filter(blank, ([top, bottom]) => bottom - top >= viewHeight / 2);
  if (!isKnownVirtual(region)) return undefined;
  region.path = paths.composed(element);
  region.shadowPath = paths.hostsAbove(element);
  return region;
}

/** Whether the region is virtual before any scrolling tells: its rows are positioned, or it is mostly spacer. */
const isKnownVirtual = ({ view, spacers }) => !spacers || extentOf(spacers) > view.contentHeight() / 2;

/**
 * The panes in document order, shadow trees included, then the blocks that the window scrolls. A scroll pane whose
 * reading throws is told in a warning, as it may hold rows that cannot be read.
 */
function findRegions(output, shadowRoots, presentation) {
  const paths = new NodePaths();
  const regions = [];
  const overWindow = [];
  for (const element of composedElements(shadowRoots)) {
    if (!attempt(() => isScrollPane(element, shadowRoots, presentation), false)) {
      const region = attempt(() => windowRegionOf(element, paths, shadowRoots));
      if (region) natives.push(overWindow, region);
      continue;
    }
    try {
      const region = regionOf(element, paths, shadowRoots);
      if (region) natives.push(regions, region);
    } catch {
      warn(output, NOT_READ, { path: attempt(() => paths.composed(element), "") });
    }
  }
  // The window is swept last, with every pane back where it stood.
  return natives.concat(regions, overWindow);
}

/**
 * Up from where the region stands, then down from its top to its bottom. The bottom is read anew at each window, as a
 * list that learns the heights of its rows as it mounts them grows or shrinks. A block that the window scrolls may
 * stand below the view's top, or be scrolled past: its top comes first then, and nothing beyond its bottom is visited.
 */
function* windowPositions(view, startTop) {
  const step = Math.max(1, view.height());
  const from = Math.min(startTop, view.bottom());
  for (let top = from - step; top > 0; top -= step) yield top;
  if (from !== 0) yield 0;
  let top = step;
  for (let bottom = view.bottom(); ; bottom = view.bottom()) {
    if (top < bottom) {
      yield top;
      top += step;
    } else {
      yield bottom;
      if (view.bottom() <= bottom) return;
    }
  }
}

const extentOfSpan = ([top, bottom]) => Math.max(0, bottom - top);

/** How much of the region's view no row takes up; pinned rows stay in view wherever it is scrolled. */
function blankInView(region) {
  const [top, bottom] = region.view.span();
  const shown = natives.map(
    natives.filter(
      natives.map(
        natives.filter(region.rows(), (row) => !isPinned(row)),
        boxOf,
      ),
      hasExtent,
    ),
    spanOf,
  );
  return bottom > top ? extentOf(gapsBetween(shown, top, bottom)) : 0;
}

/**
 * Gives a region that has mounted no rows but those in `known`, and whose view they leave largely blank, a while to
 * mount the rows that belong there: some lists render a few frames after a scroll.
 */
async function awaitRows(region, known) {
  const deadline = performance.now() + MOUNT_WAIT_MS;
  const isWaiting = () => blankInView(region) >= extentOfSpan(region.view.span()) / 4 && !mountsNew(region, known);
  while (isWaiting() && performance.now() < deadline) await nextFrame();
}

const lengthOf = (value) => {
  const length = Number.parseFloat(value);
  return Number.isFinite(length) ? length : null;
};

/** Whether an element clips what overflows it, so that sticky elements within it keep to it and not to the region. */
const clipsOverflow = (element) =>
  attempt(() => {
    const { overflowX, overflowY } = styleOf(element);
    return natives.some([overflowX, overflowY], (overflow) => !natives.includes(["visible", "clip"], overflow));
  }, false);

/** Whether an element takes its room among its siblings one below another: a table's columns stand beside its rows. */
const isInFlow = (element) =>
  hasBox(element) &&
  attempt(() => {
    const { position, display } = styleOf(element);
    return !natives.includes(["absolute", "fixed"], position) && !natives.startsWith(display, "table-column");
  }, false);

/** The nearest element in normal flow before (`step` -1) or after (`step` 1) the element, among those shown with it. */
function flowSibling(element, step) {
  const siblings = siblingsOf(element);
  for (let at = natives.indexOf(siblings, element) + step; at >= 0 && at < siblings.length; at += step) {
    if (isInFlow(siblings[at])) return siblings[at];
  }
  return null;
}

/**
 * The content box of the nearest element above that has a box, where an element in flow among its siblings lies: for
 * one that scrolls, such as the region, all of its scrolled content.
 */
function holderContent(element) {
  let holder = shownParentOf(element);
  while (holder && !hasBox(holder)) holder = shownParentOf(holder);
  if (!holder) return null;
  const style = styleOf(holder);
  const scrolls = clipsOverflow(holder);
  const top = boxOf(holder).top + holder.clientTop - (scrolls ? holder.scrollTop : 0);
  const height = scrolls ? holder.scrollHeight : holder.clientHeight;
  return {
    top: top + (lengthOf(style.paddingTop) ?? 0),
    bottom: top + height - (lengthOf(style.paddingBottom) ?? 0),
  };
}

/** Whether a sibling stuck beside the element, as the head cells of a grid stick in one row, shares its row. */
const isStuckBeside = (sibling, box, edge) =>
  attempt(() => styleOf(sibling).position === "sticky" && Math.abs(boxOf(sibling)[edge] - box[edge]) < 0.5, false);

/**
 * Where the top of an element would lie, in viewport coordinates, were it not stuck to an edge of the region's view
 * `view`. One that is not stuck lies where it is. One stuck to the top lies below the element in flow before it, or at
 * the top of what holds it, and one stuck to the bottom above the element after it, or at the bottom of what holds it;
 * one stuck beside that element lies in its row.
 */
function unstuckTop(element, view) {
  const box = boxOf(element);
  const style = styleOf(element);
  if (style.position !== "sticky") return box.top;
  const inset = { top: lengthOf(style.top), bottom: lengthOf(style.bottom) };
  if (inset.top !== null && box.top <= view.top + inset.top + 0.5) {
    const before = flowSibling(element, -1);
    const flowTop = before
      ? unstuckTop(before, view) + (isStuckBeside(before, box, "top") ? 0 : boxOf(before).height)
      : holderContent(element)?.top;
    return Math.min(box.top, flowTop ?? box.top);
  }
  if (inset.bottom !== null && box.bottom >= view.bottom - inset.bottom - 0.5) {
    const after = flowSibling(element, 1);
    const flowBottom = after
      ? unstuckTop(after, view) + (isStuckBeside(after, box, "bottom") ? boxOf(after).height : 0)
      : holderContent(element)?.bottom;
    return Math.max(box.top, (flowBottom ?? box.bottom) - box.height);
  }
  return box.top;
}

/**
 * How far the pinned elements that hold a row in the region's view, the row among them, have moved it from where the
 * region's content holds it, down being positive. A sticky element lies where it would were it not stuck; a fixed one,
 * which shows the same part of the view wherever the region is scrolled, at the same part of the region's content.
 * Those within an element that clips its overflow keep to that element, which the region's scrolling moves with them.
 */
function pinnedShift(row, { element, view: regionView }) {
  const pinned = [];
  for (let at = row; at && at !== element; at = shownParentOf(at)) {
    if (clipsOverflow(at)) pinned.length = 0;
    if (isPinned(at)) natives.push(pinned, at);
  }
  if (pinned.length === 0) return 0;
  const [top, bottom] = regionView.span();
  const view = { top, bottom };
  return natives.reduce(
    pinned,
    (shift, pin) => {
      const { top: shown } = boxOf(pin);
      if (styleOf(pin).position === "sticky") return shift + unstuckTop(pin, view) - shown;
      const inContent = ((shown - view.top) / Math.max(1, regionView.height())) * regionView.contentHeight();
      return shift + inContent - regionView.top() - (shown - view.top);
    },
    0,
  );
}

/**
 * The first index attribute that an element carries with a number, as {name, value, list}, `list` being what shows
 * the element among the others that it numbers; else null.
 */
function indexAttributeOf(element) {
  for (const name of INDEX_ATTRIBUTES) {
    const value = Number.parseInt(natives.getAttribute(element, name), 10);
    if (Number.isFinite(value)) return { name, value, list: shownParentOf(element) };
  }
  return null;
}

/**
 * The index that a row says it has: its own, else that of the row it lies in, else the aria-rowindex of what it
 * shows, in its own shadow root too.
 */
function indexOfRow(row, element) {
  const own = indexAttributeOf(row);
  if (own) return own;
  for (let at = shownParentOf(row); at && at !== element; at = shownParentOf(at)) {
    const inherited = indexAttributeOf(at);
    if (inherited) return inherited;
  }
  const shadowRoot = findShadowRoot(row);
  const within =
    natives.querySelector(row, "[aria-rowindex]") ??
    (shadowRoot && natives.querySelector(shadowRoot, "[aria-rowindex]"));
  const value = within ? Number.parseInt(natives.getAttribute(within, "aria-rowindex"), 10) : NaN;
  return Number.isFinite(value) ? { name: "aria-rowindex", value, list: shownParentOf(row) } : null;
}

/**
 * Where a row stands in the region's own order: the index that it says it has, and where the region's content holds
 * it, which neither the region's scrolling nor a pinned element's holding it in view moves.
 */
function placeInRegion(row, region) {
  const index = attempt(() => indexOfRow(row, region.element), null);
  const box = attempt(() => boxOf(row));
  const origin = attempt(() => region.view.origin());
  if (!box || !origin) return { index, top: 0, left: 0 };
  const shift = attempt(() => pinnedShift(row, region), 0);
  return { index, top: box.top - origin.top + shift, left: box.left - origin.left };
}

const byPlace = ({ place: a }, { place: b }) => a.top - b.top || a.left - b.left;
const byIndex = ({ place: a }, { place: b }) => a.index.value - b.index.value;

/**
 * The blocks in the region's order. Those that one list numbers by one attribute keep the order of those numbers,
 * those that give no index that of their places, and the runs are merged by place: a head, a loading row or a group
 * row without an index comes where it lies among the rows that give one, and two lists that each number their rows
 * from the first do not interleave. Ties go to the blocks without an index, then to the run met first.
 */
function regionOrder(blocks) {
  const runs = [{ index: null, blocks: [] }];
  for (const block of blocks) {
    const { index } = block.place;
    const isOfRun = (run) =>
      run.index === index || (run.index && index && run.index.name === index.name && run.index.list === index.list);
    let run = natives.find(runs, isOfRun);
    if (!run) natives.push(runs, (run = { index, blocks: [] }));
    natives.push(run.blocks, block);
  }
  const sorted = natives.map(runs, ({ index, blocks: run }) =>
    natives.sort(run, index ? (a, b) => byIndex(a, b) || byPlace(a, b) : byPlace),
  );
  const next = natives.map(sorted, () => 0);
  const ordered = [];
  while (ordered.length < blocks.length) {
    let from = -1;
    natives.forEach(sorted, (run, at) => {
      if (next[at] < run.length && (from < 0 || byPlace(run[next[at]], sorted[from][next[from]]) < 0)) from = at;
    });
    natives.push(ordered, sorted[from][next[from]++]);
  }
  return ordered;
}

/** The units and frame slots of `output`, in their order. */
const itemsOf = (output) => natives.sort(natives.concat(output.units, output.frameSlots), (a, b) => a.order - b.order);

/**
 * The rows mounted now, which the walk of the document has read, each with the units and frame slots that the walk
 * read from it and its place, as the sweep notes the rows that it reads.
 */
function walkedRows(region, output) {
  const rows = region.rows();
  const blocks = new Map(natives.map(rows, (row) => [row, { items: [], place: placeInRegion(row, region) }]));
  // Each element's row, or null: an item of a row may come from an element that a slot of the row shows.
  const rowOf = new Map([[region.element, null]]);
  const climb = (element) => {
    if (!element) return null;
    if (blocks.has(element)) return element;
    if (!rowOf.has(element)) rowOf.set(element, climb(shownParentOf(element)));
    return rowOf.get(element);
  };
  for (const item of itemsOf(output)) {
    const row = attempt(() => climb(output.sources.get(item)), null);
    if (row) natives.push(blocks.get(row).items, item);
  }
  return natives.map(rows, (row) => blocks.get(row));
}

/**
 * The paths of the shadow hosts that a row lies in, outermost first: those that the region lies in, then those of the
 * components below the region in whose shadow roots the row stands.
 */
function hostsAboveRow(row, region, paths) {
  const below = [];
  const regionRoot = rootNodeOf(region.element);
  for (let root = rootNodeOf(row); isShadowRoot(root) && root !== regionRoot; root = rootNodeOf(root.host)) {
    natives.unshift(below, paths.composed(root.host));
  }
  return [...region.shadowPath, ...below];
}

/** Reads the rows mounted now that are new, and notes each one's units, frame slots and place in `read`. */
function readNewRows(region, seenKeys, output, read) {
  const keyOf = rowKeys(region);
  const paths = new NodePaths();
  const rows = [];
  for (const row of region.rows()) {
    const key = keyOf(row);
    if (seenKeys.has(key)) continue;
    seenKeys.add(key);
    const path = `${region.path}/#virtual-item[${encodeURIComponent(key)}]`;
    natives.push(rows, [row, path, hostsAboveRow(row, region, paths)]);
  }
  const added = walkTrees(rows, output, new Presentation());
  natives.forEach(rows, ([row], at) => natives.push(read, { items: added[at], place: placeInRegion(row, region) }));
}

/**
 * Puts the units and frame slots of the rows in `read`, those that the walk of the document read and those that the
 * sweep read, in the region's order: by the indexes that the rows give, and by where the region holds those that give
 * none. A list hands its elements from row to row as it scrolls, so the elements' order in the document tells nothing,
 * and the windows above where the region stood were read after it. They take the place of the first row
 * that the walk read, what lies after the region following them, and units and frame slots are numbered anew in that
 * order, each kept in that order.
 */
function inRegionOrder(read, output) {
  const blocks = natives.filter(read, ({ items }) => items.length > 0);
  if (blocks.length < 2) return;
  const inOrder = natives.flatMap(regionOrder(blocks), ({ items }) => items);
  const moved = new Set(inOrder);
  const items = itemsOf(output);
  const first = natives.find(items, (item) => moved.has(item));
  const isUnit = new Set(output.units);
  const { units, frameSlots } = output;
  units.length = 0;
  frameSlots.length = 0;
  let order = 0;
  const place = (item) => {
    item.order = order++;
    natives.push(isUnit.has(item) ? units : frameSlots, item);
  };
  for (const item of items) {
    if (item === first) natives.forEach(inOrder, place);
    if (!moved.has(item)) place(item);
  }
}

/**
 * Scrolls a region whose rows lie in normal flow, or one that the window scrolls, into its largest spacer, and answers
 * whether the region moved, whether that mounted rows it did not have, and whether its view is blank. An ordinary pane
 * or page shows the same rows, in the same places.
 */
async function tryMounting(region, seenKeys) {
  const { view } = region;
  const [top, bottom] = natives.reduce(region.spacers, (a, b) => (b[1] - b[0] > a[1] - a[0] ? b : a));
  const before = view.top();
  const above = bottom <= before + view.height() / 2;
  const target = above ? Math.max(0, bottom - view.height()) : Math.min(view.bottom(), top);
  await view.scrollTo({ top: target });
  const moved = Math.abs(view.top() - before) >= 1 || Math.abs(target - before) < 1;
  // Only a region that is mostly spacer is worth the wait; an ordinary one with room at an edge shows nothing new.
  if (moved && isKnownVirtual(region)) await awaitRows(region, seenKeys);
  const mounted = mountsNew(region, seenKeys);
  return { moved, mounted, blank: !mounted && blankInView(region) >= extentOfSpan(view.span()) - 1 };
}

/**
 * Reads the rows that each window mounts, noting them after those in `read`, and answers whether any window moved the region from `startTop` and
 * whether windows were left out.
 */
async function visitWindows(region, startTop, seenKeys, output, read) {
  try {
    return await visitEachWindow(region, startTop, seenKeys, output, read);
  } finally {
    inRegionOrder(read, output);
  }
}

async function visitEachWindow(region, startTop, seenKeys, output, read) {
  const { view } = region;
  const visited = new Set();
  let moved = false;
  for (const top of windowPositions(view, startTop)) {
    if (visited.has(top)) continue;
    if (visited.size === MAX_WINDOWS) return { moved, exceeded: true };
    visited.add(top);
    const known = keysOf(region);
    await view.scrollTo({ top });
    await awaitRows(region, known);
    moved ||= Math.abs(view.top() - startTop) >= 1;
    readNewRows(region, seenKeys, output, read);
    if (output.truncated) break;
  }
  return { moved, exceeded: false };
}

/** Answers whether the region proved virtual. */
async function sweepRegion(region, output) {
  const { view } = region;
  const start = { left: view.left(), top: view.top() };
  // The walk of the document has read these.
  const seenKeys = keysOf(region);
  const mountedAtStart = seenKeys.size;
  const read = walkedRows(region, output);
  try {
    if (region.spacers) {
      const { moved, mounted, blank } = await tryMounting(region, seenKeys);
      if (!mounted) {
        // A pane that is mostly space, and that scrolling cannot move or shows nothing in, stands for rows that
        // cannot be read. A page is often mostly blank room.
        const isStuck = !region.overWindow && isKnownVirtual(region) && (!moved || blank);
        if (isStuck) warn(output, moved ? NOTHING_MOUNTED : NOT_MOVED, region);
        return isStuck;
      }
    }
    const { moved, exceeded } = await visitWindows(region, start.top, seenKeys, output, read);
    if (output.truncated) {
      warn(output, BUDGET_SPENT_WITHIN, region);
      return true;
    }
    if (exceeded) warn(output, TOO_MANY_WINDOWS, region);
    if (start.top > 0 && seenKeys.size === mountedAtStart) warn(output, NOTHING_REVEALED, region);
    else if (!moved) warn(output, NOT_MOVED, region);
    return true;
  } finally {
    await view.scrollTo(start);
  }
}

/**
 * Adds the unmounted rows to `output`, and answers whether the document has any virtual region. A pane in normal flow
 * counts once it is known to be one. `shadowRoots` and `presentation` hold what the walk of the document found, and
 * are asked before anything is scrolled.
 */
export async function sweepVirtualRegions(output, shadowRoots, presentation) {
  const regions = findRegions(output, shadowRoots, presentation);
  if (regions.length === 0) return false;
  if (output.truncated) {
    const known = natives.find(regions, isKnownVirtual);
    if (known) warn(output, BUDGET_SPENT_BEFORE, known);
    return Boolean(known);
  }

  const focused = document.activeElement;
  const windowPosition = scrollPosition(false);
  let found = false;
  try {
    for (const region of regions) {
      if (!output.truncated) found = (await sweepRegion(region, output)) || found;
    }
  } finally {
    attempt(() => scrollToPosition(windowPosition, false));
    if (document.activeElement !== focused) attempt(() => focused.focus({ preventScroll: true }));
  }
  return found;
}
