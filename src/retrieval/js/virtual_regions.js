// Virtual lists mount only the rows in view. The sweep scrolls through each of them and reads the rows that appear.

import { XHTML_NAMESPACE, attempt, childrenOf, styleOf, tagOf } from "../../browser_assets/js/common/dom.js";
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

function warn(output, message, { path }) {
  output.warnings.push({ code: "virtual_scroll_incomplete", message, path, cause: "unmounted-content" });
}

/** The outermost absolutely positioned descendants that hold text. */
function rowsOf(parent) {
  return childrenOf(parent).flatMap((child) => {
    if (attempt(() => styleOf(child).position) !== "absolute") return rowsOf(child);
    return hasText(child.textContent) ? [child] : [];
  });
}

/** Tells rows apart, also where the list uses one element for many. */
function rowKey(row, regionPath) {
  const names = IDENTITY_ATTRIBUTES.filter((name) => row.hasAttribute(name));
  return JSON.stringify([
    regionPath,
    tagOf(row),
    names.map((name) => `${name}=${row.getAttribute(name)}`),
    Math.round(row.offsetTop ?? 0),
    Math.round(row.offsetLeft ?? 0),
    row.style?.top ?? "",
    row.style?.transform ?? "",
    attempt(() => styleOf(row).transform, ""),
  ]);
}

function isVirtualRegion(element) {
  if (element.childElementCount === 0) return false;
  const { clientHeight } = element;
  if (!(clientHeight > 0 && element.scrollHeight - clientHeight > clientHeight)) return false;
  if (element.namespaceURI !== XHTML_NAMESPACE || element === document.scrollingElement) return false;
  return ["auto", "scroll"].includes(styleOf(element).overflowY) && rowsOf(element).length > 0;
}

/** In document order, as {element, path}. */
function findRegions() {
  const paths = new NodePaths();
  return [...document.querySelectorAll("*")]
    .filter((element) => attempt(() => isVirtualRegion(element)))
    .map((element) => ({ element, path: paths.local(element) }));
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

function readNewRows({ element, path }, seenKeys, output) {
  const presentation = new Presentation();
  for (const row of rowsOf(element)) {
    const key = rowKey(row, path);
    if (seenKeys.has(key)) continue;
    seenKeys.add(key);
    walkTree(row, `${path}/#virtual-item[${encodeURIComponent(key)}]`, output, presentation);
  }
}

async function sweepRegion(region, output) {
  const { element, path } = region;
  const start = { left: element.scrollLeft, top: element.scrollTop };
  const positions = windowPositions(element);
  // The walk of the document has read these.
  const seenKeys = new Set(rowsOf(element).map((row) => rowKey(row, path)));
  const mountedAtStart = seenKeys.size;
  try {
    for (const top of positions.slice(0, MAX_WINDOWS)) {
      await scrollRegion(element, { top });
      readNewRows(region, seenKeys, output);
      if (output.truncated) return warn(output, BUDGET_SPENT_WITHIN, region);
    }
    if (positions.length > MAX_WINDOWS) warn(output, TOO_MANY_WINDOWS, region);
    if (start.top > 0 && seenKeys.size === mountedAtStart) warn(output, NOTHING_REVEALED, region);
  } finally {
    await scrollRegion(element, start);
  }
}

/** Adds the unmounted rows to `output`, and answers whether the document has any virtual region. */
export async function sweepVirtualRegions(output) {
  const regions = findRegions();
  if (regions.length === 0) return false;
  if (output.truncated) {
    warn(output, BUDGET_SPENT_BEFORE, regions[0]);
    return true;
  }

  const focused = document.activeElement;
  const windowPosition = scrollPosition(false);
  try {
    for (const region of regions) {
      if (!output.truncated) await sweepRegion(region, output);
    }
  } finally {
    attempt(() => scrollToPosition(windowPosition, false));
    if (document.activeElement !== focused) attempt(() => focused.focus({ preventScroll: true }));
  }
  return true;
}
