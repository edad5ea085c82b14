// Virtual lists mount only the rows in view. The sweep scrolls through each of them and reads the rows that appear.

import {
  XHTML_NAMESPACE,
  attempt,
  boxOf,
  childrenOf,
  hasExtent,
  styleOf,
  tagOf,
  textOf,
} from "../../browser_assets/js/common/dom.js";
import { scrollPosition, scrollToPosition, shortWait } from "../../browser_assets/js/common/scrolling.js";
import { NodePaths, hasText } from "./nodes.js";
import { Presentation } from "./presentation.js";
import { walkTree } from "./walk.js";

const MAX_WINDOWS = 64;
const IDENTITY_ATTRIBUTES = ["aria-rowindex", "data-index", "data-row-index", "data-key", "data-id", "id"];

const BUDGET_SPENT_BEFORE = "Virtualized content could not be accumulated after source capture reached its bound.";
const BUDGET_SPENT_WITHIN =
  "A virtualized scroll region was only partially accumulated before source capture reached its bound.";
const TOO_MANY_WINDOWS = `A virtualized scroll region exceeded the ${MAX_WINDOWS}-window capture bound.`;
const NOTHING_REVEALED =
  "A virtualized scroll region was initially positioned below its first row and revealed no rows when scrolled.";

const NOT_MOVED = "A virtualized scroll region did not move when scrolled, so its unmounted rows were not read.";

function warn(output, message, { path }) {
  output.warnings.push({ code: "virtual_scroll_incomplete", message, path, cause: "unmounted-content" });
}

const isPositioned = (element) => attempt(() => styleOf(element).position) === "absolute";

/** Whether an absolutely positioned descendant holds text, as the rows of most virtual lists do. */
function holdsPositionedText(parent) {
  return childrenOf(parent).some((child) =>
    isPositioned(child) ? hasText(textOf(child)) : holdsPositionedText(child),
  );
}

const isPinned = (element) => ["sticky", "fixed"].includes(attempt(() => styleOf(element).position));

/** What is taller than the region's view, or has no height, holds rows rather than being one. */
function holdsRows(element, viewHeight) {
  const { height } = boxOf(element);
  return height === 0 || Math.max(height, element.scrollHeight) > viewHeight;
}

/** Whether there is a box to tell the element by; one shown as its contents has none. */
const hasBox = (element) => hasExtent(boxOf(element));

/**
 * The outermost descendants that hold text and fit in the region's view, positioned or in normal flow, and those that
 * hold text but no such rows. Pinned elements, such as a sticky head, stay where they are when the region scrolls,
 * and are no rows.
 */
function rowsWithin(parent, viewHeight) {
  return childrenOf(parent).flatMap((child) => {
    if (!hasText(textOf(child)) || isPinned(child)) return [];
    if (!holdsRows(child, viewHeight)) return [child];
    const rows = rowsWithin(child, viewHeight);
    if (rows.length > 0) return rows;
    return hasBox(child) ? [child] : [];
  });
}

/** The first of those rows, or the last, without finding the others. */
function edgeRowWithin(parent, viewHeight, last) {
  const children = childrenOf(parent);
  for (const child of last ? children.reverse() : children) {
    if (!hasText(textOf(child)) || isPinned(child)) continue;
    if (!holdsRows(child, viewHeight)) return child;
    const row = edgeRowWithin(child, viewHeight, last) ?? (hasBox(child) ? child : undefined);
    if (row) return row;
  }
  return undefined;
}

/** Where the region's scrolled content begins, in viewport coordinates. */
function contentOrigin(element) {
  const { left, top } = boxOf(element);
  return { left: left + element.clientLeft - element.scrollLeft, top: top + element.clientTop - element.scrollTop };
}

/** The top of the region's first row and the bottom of its last, in its content; undefined without rows. */
function bandOf(element) {
  const first = edgeRowWithin(element, element.clientHeight, false);
  if (!first) return undefined;
  const origin = contentOrigin(element);
  const last = edgeRowWithin(element, element.clientHeight, true);
  return { top: boxOf(first).top - origin.top, bottom: boxOf(last).bottom - origin.top };
}

/**
 * Tells rows apart, also where the list uses one element for many. A row in normal flow is told by where it lies in
 * the region's content, which stays with the row as the region scrolls, while its offsets may be those within a
 * holder that moves.
 */
function rowKeys({ element, path }) {
  const origin = contentOrigin(element);
  return (row) => {
    const names = IDENTITY_ATTRIBUTES.filter((name) => row.hasAttribute(name));
    const identity = [path, tagOf(row), names.map((name) => `${name}=${row.getAttribute(name)}`)];
    if (!isPositioned(row)) {
      const { left, top } = boxOf(row);
      return JSON.stringify([...identity, Math.round(top - origin.top), Math.round(left - origin.left)]);
    }
    return JSON.stringify([
      ...identity,
      Math.round(row.offsetTop ?? 0),
      Math.round(row.offsetLeft ?? 0),
      row.style?.top ?? "",
      row.style?.transform ?? "",
      attempt(() => styleOf(row).transform, ""),
    ]);
  };
}

const keysOf = (region) => new Set(region.rows().map(rowKeys(region)));

function isScrollPane(element) {
  if (element.childElementCount === 0) return false;
  const { clientHeight } = element;
  if (!(clientHeight > 0 && element.scrollHeight - clientHeight > clientHeight)) return false;
  if (element.namespaceURI !== XHTML_NAMESPACE || element === document.scrollingElement) return false;
  return ["auto", "scroll"].includes(styleOf(element).overflowY);
}

/**
 * A pane whose rows lie in normal flow may be virtual: then space above or below its rows stands in for those it has
 * not mounted. Only a pane with at least half a view of such space is tried by scrolling it.
 */
function spacerOf(element) {
  const band = bandOf(element);
  if (!band) return 0;
  const spacer = Math.max(0, band.top) + Math.max(0, element.scrollHeight - band.bottom);
  return spacer >= element.clientHeight / 2 ? spacer : 0;
}

/**
 * A scroll pane with rows, as {element, path, rows(), spacer}. One with positioned rows is a virtual region as it
 * stands, and has no `spacer`.
 */
function regionOf(element, paths) {
  if (!isScrollPane(element)) return undefined;
  const viewHeight = element.clientHeight;
  const region = { element, path: undefined, spacer: 0, rows: () => rowsWithin(element, viewHeight) };
  if (!holdsPositionedText(element)) {
    region.spacer = spacerOf(element);
    if (region.spacer === 0) return undefined;
  }
  region.path = paths.local(element);
  return region;
}

/** In document order. */
function findRegions() {
  const paths = new NodePaths();
  return [...document.querySelectorAll("*")].map((element) => attempt(() => regionOf(element, paths))).filter(Boolean);
}

/** Up from where the region stands, then down from its top. Stops at one more than may be visited. */
function windowPositions({ scrollTop, scrollHeight, clientHeight }) {
  const step = Math.max(1, clientHeight);
  const maximum = scrollHeight - clientHeight;
  const positions = new Set();
  const hasRoom = () => positions.size <= MAX_WINDOWS;
  for (let top = scrollTop - step; top > 0 && hasRoom(); top -= step) positions.add(top);
  if (scrollTop > 0) positions.add(0);
  for (let top = step; top < maximum && hasRoom(); top += step) positions.add(top);
  return [...positions.add(maximum)];
}

/** Instantly, even where the page asks for smooth scrolling. */
async function scrollRegion(element, offsets) {
  element.scrollTo({ ...offsets, behavior: "instant" });
  element.dispatchEvent(new Event("scroll"));
  await shortWait();
}

function readNewRows(region, seenKeys, output) {
  const presentation = new Presentation();
  const keyOf = rowKeys(region);
  for (const row of region.rows()) {
    const key = keyOf(row);
    if (seenKeys.has(key)) continue;
    seenKeys.add(key);
    walkTree(row, `${region.path}/#virtual-item[${encodeURIComponent(key)}]`, output, presentation);
  }
}

/**
 * Scrolls a pane in normal flow to the larger part of its spacer, and answers whether the pane moved and whether that
 * mounted rows it did not have. An ordinary pane shows the same rows, in the same places.
 */
async function tryMounting(region, seenKeys) {
  const { element } = region;
  const { top, bottom } = bandOf(element);
  const maximum = element.scrollHeight - element.clientHeight;
  const target =
    element.scrollHeight - bottom >= top ? Math.min(maximum, bottom) : Math.max(0, top - element.clientHeight);
  const before = element.scrollTop;
  await scrollRegion(element, { top: target });
  return {
    moved: Math.abs(element.scrollTop - before) >= 1 || Math.abs(target - before) < 1,
    mounted: region
      .rows()
      .map(rowKeys(region))
      .some((key) => !seenKeys.has(key)),
  };
}

/** Reads the rows that each window mounts, and answers whether any window moved the region from `startTop`. */
async function visitWindows(region, positions, startTop, seenKeys, output) {
  const { element } = region;
  let moved = false;
  for (const top of positions.slice(0, MAX_WINDOWS)) {
    await scrollRegion(element, { top });
    moved ||= Math.abs(element.scrollTop - startTop) >= 1;
    readNewRows(region, seenKeys, output);
    if (output.truncated) break;
  }
  return moved;
}

/** Answers whether the region proved virtual. */
async function sweepRegion(region, output) {
  const { element } = region;
  const start = { left: element.scrollLeft, top: element.scrollTop };
  const positions = windowPositions(element);
  // The walk of the document has read these.
  const seenKeys = keysOf(region);
  const mountedAtStart = seenKeys.size;
  try {
    if (region.spacer > 0) {
      const { moved, mounted } = await tryMounting(region, seenKeys);
      if (!mounted) {
        // A pane that scrolling cannot move, and that is mostly space, stands for rows that cannot be read.
        const isStuck = !moved && region.spacer > element.scrollHeight / 2;
        if (isStuck) warn(output, NOT_MOVED, region);
        return isStuck;
      }
    }
    const moved = await visitWindows(region, positions, start.top, seenKeys, output);
    if (output.truncated) {
      warn(output, BUDGET_SPENT_WITHIN, region);
      return true;
    }
    if (positions.length > MAX_WINDOWS) warn(output, TOO_MANY_WINDOWS, region);
    if (start.top > 0 && seenKeys.size === mountedAtStart) warn(output, NOTHING_REVEALED, region);
    else if (!moved) warn(output, NOT_MOVED, region);
    return true;
  } finally {
    await scrollRegion(element, start);
  }
}

/**
 * Adds the unmounted rows to `output`, and answers whether the document has any virtual region. A pane in normal flow
 * counts once scrolling it showed that it is one.
 */
export async function sweepVirtualRegions(output) {
  const regions = findRegions();
  if (regions.length === 0) return false;
  if (output.truncated) {
    warn(output, BUDGET_SPENT_BEFORE, regions[0]);
    return true;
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
