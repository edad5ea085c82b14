// Checks that each record of a perception tells the truth about one element: put the page back as the record says it
// was found (the window's scroll, the offsets of the container it was found in, and for an element of a frame the
// scroll and container of each frame on its way that the scan scrolled, any other frame being where it rests), then its
// path and its selector must find one element, whose box is the record's, whose text is the record's, and which is, or
// holds, what stands at the record's hit point. Boxes and hit points are in the viewport of the top document.
//
// A record that cannot be checked (a frame that is not found, a container that is not found) is a problem too: a check
// that cannot be made does not pass.
//
// What is on show as the check begins, which the capture's hit testing finds, must be perceived by a live record: one
// whose path finds it now and whose text is what it shows. A record of a node that the page had detached when it was
// written (its path is then the one it was found under, below a body) is true only where no element on show stands for
// it, showing what it showed and in a row that reads as its own did, in its place or as the one element of its kind
// that shows it; where several do and nothing tells which, the check cannot be made.

import { revealClosedRoots, withPageHelpers } from "./in-page.js";
import { normalPath, shownElements } from "./shown-elements.js";

const TOLERANCE_PX = 2;
const FRAME_MARKER = ">>F>>";
/** Where the check in a page leaves the owner of the frame that it has found, for the browser to lay out. */
const OWNER_SLOT = "perceived-records.frame-owner";
const TEXT_COMPARED = 100;
/** The check of records in the page, with the helpers that it shares with what finds the elements on show. */
const checkInPage = withPageHelpers(checkInDocument);

/**
 * The problems of `elements`, the records of one perception of `page` (a Playwright page), as texts naming the
 * record; none when every record is true. The page and its frames are left scrolled as they were.
 */
export async function checkPerceivedRecords(page, elements, { tolerancePx = TOLERANCE_PX } = {}) {
  await revealClosedRoots(page);
  const shown = await shownElements(page);
  const live = elements.filter((record) => !isDetached(record.path));
  const problems = [...unperceived(shown, live), ...detachedStanding(elements, shown, live)];
  const groups = new Map();
  const framed = [];
  for (const record of live) {
    // The top document cannot read a frame of another origin, and a frame's own scan may have scrolled it.
    if (record.path.includes(FRAME_MARKER)) {
      framed.push(record);
      continue;
    }
    const state = discoveryStateOf(record);
    const key = JSON.stringify(state);
    if (!groups.has(key)) groups.set(key, { state, records: [] });
    groups.get(key).records.push(record);
  }
  const windows = new WindowScrolls();
  // What was found without scrolling a container first: checking the others scrolls their containers, and a page
  // may show its rows in other elements once they are back.
  const ordered = [...groups.values()].sort(
    (first, second) => Number(!!first.state.container) - Number(!!second.state.container),
  );
  try {
    await windows.remember(page.mainFrame());
    for (const { state, records } of ordered) {
      problems.push(
        ...(await page.evaluate(checkInPage, { state, records, tolerancePx, textCompared: TEXT_COMPARED })).problems,
      );
    }
    for (const record of framed) problems.push(...(await checkInItsFrame(page, record, tolerancePx, windows)));
  } finally {
    await windows.putBack();
  }
  return problems;
}

/** Whether the path is one that a node was found under, which the page had detached when its record was written. */
const isDetached = (path) => path.split(FRAME_MARKER).some((group) => !group.startsWith("html["));

/** The path that a detached record's node was found under, as a live node there would have it. */
const asFoundPath = (path) =>
  normalPath(
    path
      .split(FRAME_MARKER)
      .map((group) => (group.startsWith("html[") ? group : `body[1]>${group}`))
      .join(FRAME_MARKER),
  );

/** Texts are compared where neither is cut short: one that is is a container's, which changes as it scrolls. */
const agrees = (record, { text }) =>
  !text || !record.text || Math.max(text.length, record.text.length) >= TEXT_COMPARED || record.text === text;

/** The elements on show that no live record perceives as they are. */
function unperceived(shown, live) {
  const byPath = new Map();
  for (const record of live) {
    const path = normalPath(record.path);
    byPath.set(path, [...(byPath.get(path) ?? []), record]);
  }
  return shown
    .filter((element) => !(byPath.get(element.path) ?? []).some((record) => agrees(record, element)))
    .map(({ tag, text, path }) => `${tag} "${text}" at ${path}: on show, and no live record perceives it`);
}

/** The problems of the detached records of `elements`, with `shown`, the elements on show, and `live`, the records. */
function detachedStanding(elements, shown, live) {
  const detached = elements.filter((record) => isDetached(record.path));
  const rows = rowTexts(shown, live);
  const asFound = new Map(detached.map((record) => [foundKeyOf(record, asFoundPath(record.path)), record.text ?? ""]));
  return detached.flatMap((record) => standingFor(record, shown, { rows, asFound }));
}

/**
 * The text of the row of each element on show, by path, as the live record that perceives it gives it: what tells a
 * control that reads as others do from theirs. An element that no live record perceives, or whose record gives no row,
 * has none.
 */
function rowTexts(shown, live) {
  const byPath = new Map(live.map((record) => [normalPath(record.path), record]));
  const rows = new Map();
  for (const element of shown) {
    const record = byPath.get(element.path);
    if (record && agrees(record, element) && record.rowText !== undefined) rows.set(element.path, record.rowText);
  }
  return rows;
}

/** The path of the parent of what `path` names, or null for a document's top element. */
function parentPath(path) {
  const at = path.lastIndexOf(">");
  return at < 0 ? null : path.slice(0, at + 1).replace(/(>>[SF]>>|>)$/, "");
}

const squeezed = (text) => (text ?? "").replace(/\s+/g, "");
/** Whether two texts read alike, laid out or not; one cut short is compared as far as it goes. */
function readsAlike(first, second) {
  const [a, b] = [squeezed(first), squeezed(second)];
  if (Math.max(first.length, second.length) < TEXT_COMPARED) return a === b;
  const length = Math.min(a.length, b.length);
  return a.slice(0, length) === b.slice(0, length);
}

/** How many levels above a detached record's node its row is looked for; shown-elements.js reads as many parents. */
const ROW_LEVELS = 6;

/**
 * A detached record's path as found, with where the window and the container it was found in stood then: a record of
 * another node under the same path, found at another offset, tells nothing of this one's row.
 */
const foundKeyOf = (record, path) => `${JSON.stringify(discoveryStateOf(record))} ${path}`;

/**
 * The row of a detached record as found: the nearest of its parents then that has a detached record of its own, found
 * with it, and reads more than the record's node: {level, text}, or null.
 */
function rowAsFound(record, asFound) {
  let path = asFoundPath(record.path);
  for (let level = 1; level <= ROW_LEVELS; level++) {
    path = parentPath(path);
    if (!path) return null;
    const text = asFound.get(foundKeyOf(record, path));
    if (text !== undefined && !readsAlike(text, record.text ?? "")) return { level, text };
  }
  return null;
}

/**
 * A detached record is true only where nothing on show stands for it: an element of its tag that shows its text and
 * that its row does not tell apart from it, at the path under which it was found, or as the one such element on show.
 * A row is told by the row text that a record gives (the live one of the element), or else by what the record's row
 * read as found beside what the element's parent as many levels up reads now. Where several are on show and neither
 * the path nor the row tells which stands for it, the check cannot be made.
 */
function standingFor(record, shown, { rows, asFound }) {
  const row = rowAsFound(record, asFound);
  const rowOf = (element) => (row ? (element.around?.[row.level - 1] ?? null) : null);
  const isApart = (element) =>
    (record.rowText !== undefined && rows.has(element.path) && rows.get(element.path) !== record.rowText) ||
    (rowOf(element) !== null && !readsAlike(rowOf(element), row.text));
  const isInRow = (element) =>
    (record.rowText !== undefined && rows.get(element.path) === record.rowText) ||
    (rowOf(element) !== null && readsAlike(rowOf(element), row.text));
  const alike = shown.filter(
    (element) => element.tag === record.tag && element.text === (record.text ?? "") && !isApart(element),
  );
  const path = asFoundPath(record.path);
  const inRow = alike.filter(isInRow);
  const standing =
    alike.find((element) => element.path === path) ||
    (record.text && alike.length === 1 && alike[0]) ||
    (alike.length > 1 && inRow.length === 1 && inRow[0]);
  if (standing) return [`${nameOf(record)}: detached, while ${standing.tag} at ${standing.path} shows it`];
  if (alike.length < 2) return [];
  const paths = alike.map((element) => element.path).join(", ");
  return [`${nameOf(record)}: detached, and nothing tells which of the alike elements on show stands for it: ${paths}`];
}

/** Where the windows of the page and its frames stood before the check. */
class WindowScrolls {
  #start = new Map();

  async remember(frame) {
    if (!this.#start.has(frame)) this.#start.set(frame, await frame.evaluate(() => ({ x: scrollX, y: scrollY })));
  }

  /** Where the frame's window stood before the check; remembered first. */
  startOf(frame) {
    return this.#start.get(frame);
  }

  async putBack() {
    for (const [frame, start] of this.#start) {
      await frame.evaluate(({ x, y }) => scrollTo({ left: x, top: y, behavior: "instant" }), start).catch(() => {});
    }
  }
}

/**
 * A record of an element of a frame is checked document by document, each in its own frame and in the coordinates of
 * that frame's viewport: in each document on the way, with it scrolled as the record says, the hit point must fall
 * into the owner of the next frame.
 */
async function checkInItsFrame(page, record, tolerancePx, windows) {
  const documents = record.path.split(FRAME_MARKER);
  const scrolled = new Map((record.discoveryFrames ?? []).map((entry) => [entry.framePath, entry]));
  // The hit point goes into the frame's own viewport; the box stays in the top one, where the element's is mapped.
  const moved = (toTop) => {
    const hit = typeof record.hitX === "number" && unmapPoint(toTop, { x: record.hitX, y: record.hitY });
    return { ...record, fullPath: record.path, toTop, ...(hit && { hitX: hit.x, hitY: hit.y }) };
  };
  let frame = page.mainFrame();
  let toTop = IDENTITY;
  // The container that the record names lies in the first document on the way that holds it: the page's, around the
  // frame, or a same-origin frame's own, which the page's scan scrolled through.
  let { container } = discoveryStateOf(record);
  for (const [level, steps] of documents.entries()) {
    const framePath = documents.slice(0, level).join(FRAME_MARKER);
    await windows.remember(frame);
    const own =
      level === 0
        ? { ...discoveryStateOf(record), container: null }
        : frameStateOf(scrolled.get(framePath), windows.startOf(frame));
    const isLast = level === documents.length - 1;
    const state = { ...own, container: own.container ?? container, ...(!isLast && { mayLieDeeper: !!container }) };
    const children = isLast ? [] : frame.childFrames();
    const owners = await Promise.all(children.map((child) => child.frameElement()));
    const checked = { ...moved(toTop), path: steps, ...(!isLast && { onlyHit: true }) };
    const answer = await frame.evaluate(checkInPage, {
      state,
      records: [checked],
      tolerancePx,
      textCompared: TEXT_COMPARED,
      owners,
      ownerSlot: OWNER_SLOT,
    });
    const { problems, owner } = answer;
    if (problems.length > 0 || isLast) return problems;
    if (answer.hasContainer) container = null;
    const ownerPath = documents.slice(0, level + 1).join(FRAME_MARKER);
    if (!owner) return [`${nameOf(record)}: its frame ${ownerPath} is not found`];
    frame = children[owner.index];
    const shown =
      level === 0 ? await contentMapInTop(page, frame, owner.box) : !owner.isTransformed && translation(owner.origin);
    if (!shown) return [`${nameOf(record)}: how its frame ${ownerPath} shows its document cannot be told`];
    toTop = composedMap(toTop, shown);
  }
  return [];
}

// Maps of a plane as the browser shows one through transforms, perspective included: the point (u, v) goes to
// ((x, y) + u × xAxis + v × yAxis) / (1 + u × perspective.x + v × perspective.y). They are held as the rows of a
// matrix that takes (u, v, 1) to a multiple of the point's (x, y, 1).
const IDENTITY = { x: 0, y: 0, xAxis: { x: 1, y: 0 }, yAxis: { x: 0, y: 1 }, perspective: { x: 0, y: 0 } };
const translation = ({ x, y }) => ({ ...IDENTITY, x, y });
const rowsOf = ({ x, y, xAxis, yAxis, perspective }) => [
  [xAxis.x, yAxis.x, x],
  [xAxis.y, yAxis.y, y],
  [perspective.x, perspective.y, 1],
];
const mapOfRows = (rows) => {
  const [first, second, third] = rows.map((row) => row.map((entry) => entry / rows[2][2]));
  return {
    x: first[2],
    y: second[2],
    xAxis: { x: first[0], y: second[0] },
    yAxis: { x: first[1], y: second[1] },
    perspective: { x: third[0], y: third[1] },
  };
};
const applyRows = (rows, { x, y }) => {
  const [u, v, w] = rows.map(([a, b, c]) => a * x + b * y + c);
  return { x: u / w, y: v / w };
};
const composedMap = (outer, inner) => {
  const [left, right] = [rowsOf(outer), rowsOf(inner)];
  return mapOfRows(
    left.map((row) =>
      [0, 1, 2].map((column) => row.reduce((sum, entry, index) => sum + entry * right[index][column], 0)),
    ),
  );
};
function unmapPoint(map, point) {
  const [[a, b, c], [d, e, f], [g, h, i]] = rowsOf(map);
  // The adjugate, which is the inverse up to a factor that the division cancels.
  const adjugate = [
    [e * i - f * h, c * h - b * i, b * f - c * e],
    [f * g - d * i, a * i - c * g, c * d - a * f],
    [d * h - e * g, b * g - a * h, a * e - b * d],
  ];
  return applyRows(adjugate, point);
}

/** The map that takes the corners of a width × height box to the four points of `quad`, clockwise from its top left. */
function mapOfQuad(width, height, quad) {
  const [[x0, y0], [x1, y1], [x2, y2], [x3, y3]] = [0, 2, 4, 6].map((index) => [quad[index], quad[index + 1]]);
  // The square's map onto the quadrilateral, then the box's onto the square.
  const [sx, sy] = [x0 - x1 + x2 - x3, y0 - y1 + y2 - y3];
  const [dx1, dy1, dx2, dy2] = [x1 - x2, y1 - y2, x3 - x2, y3 - y2];
  const determinant = dx1 * dy2 - dx2 * dy1;
  const g = (sx * dy2 - dx2 * sy) / determinant;
  const h = (dx1 * sy - sx * dy1) / determinant;
  const square = [
    [x1 - x0 + g * x1, x3 - x0 + h * x3, x0],
    [y1 - y0 + g * y1, y3 - y0 + h * y3, y0],
    [g, h, 1],
  ];
  return composedMap(mapOfRows(square), { ...IDENTITY, xAxis: { x: 1 / width, y: 0 }, yAxis: { x: 0, y: 1 / height } });
}

/**
 * How the owner of a frame of the top document shows the frame's viewport there, as the browser itself lays out the
 * owner's content box, through slots, transforms and perspective: the map onto its four corners, moved to where the
 * owner's box stood, `box`, when the check in the page found it and left it at hand.
 */
async function contentMapInTop(page, frame, box) {
  const session = await page.context().newCDPSession(page);
  try {
    const { result } = await session.send("Runtime.evaluate", {
      expression: `globalThis[Symbol.for("${OWNER_SLOT}")]`,
    });
    if (!result.objectId) return null;
    // The browser lays out only the nodes of a document that the session has asked for.
    await session.send("DOM.getDocument", { depth: 0 });
    const { model } = await session.send("DOM.getBoxModel", { objectId: result.objectId });
    const { result: now } = await session.send("Runtime.callFunctionOn", {
      objectId: result.objectId,
      functionDeclaration:
        "function () { const { x, y } = Element.prototype.getBoundingClientRect.call(this); return [x, y]; }",
      returnByValue: true,
    });
    const [width, height] = await frame.evaluate(() => [innerWidth, innerHeight]);
    const [shiftX, shiftY] = [box.x - now.value[0], box.y - now.value[1]];
    const quad = model.content.map((value, index) => value + (index % 2 === 0 ? shiftX : shiftY));
    return mapOfQuad(width, height, quad);
  } catch {
    return null;
  } finally {
    await session.detach().catch(() => {});
  }
}

const nameOf = (record) => `${record.tag} "${record.text ?? ""}" at ${record.fullPath ?? record.path}`;

/**
 * The scroll and container of a frame's document where the scan found an element: a frame that the record does not
 * name was where it rests, `start`.
 */
function frameStateOf(entry, start) {
  return entry ? discoveryStateOf(entry) : { scrollX: start.x, scrollY: start.y, container: null };
}

/** The containers around the one that a record names come first, outermost first; each is set before those within. */
function discoveryStateOf(record) {
  const containerOf = (named) =>
    named.discoveryContainerSelector
      ? {
          selector: named.discoveryContainerSelector,
          scrollTop: named.discoveryContainerScrollTop ?? 0,
          scrollLeft: named.discoveryContainerScrollLeft ?? 0,
        }
      : null;
  const outer = (record.discoveryOuterContainers ?? []).map(containerOf).filter(Boolean);
  return {
    scrollX: record.discoveryScrollX ?? 0,
    scrollY: record.discoveryScrollY ?? 0,
    container: containerOf(record),
    ...(outer.length > 0 && { outer }),
  };
}

/**
 * Runs in the page: one group of records found in the same state of it. A record with `onlyHit` is the owner of a frame
 * that the hit point of an element must go into; `owner` then tells which of `owners` it is, and where the frame's
 * content starts in this document's viewport.
 */
async function checkInDocument(
  { state, records, tolerancePx, textCompared, owners = [], ownerSlot = null },
  { shadowOf, documentOf, boxOf, contentOriginOf, shownTextOf },
) {
  const QUIET_MS = 1000;
  // A frame of another site that the window does not show is not rendered, and gets no animation frames.
  const frames = async (count) => {
    for (let index = 0; index < count; index++) {
      await new Promise((resolve) => {
        requestAnimationFrame(() => setTimeout(resolve, 0));
        setTimeout(resolve, 100);
      });
    }
  };
  /** Until the page has not changed for a while, as lists that reorder their rows once the scrolling stops take. */
  const quiet = async () => {
    const observer = new MutationObserver(() => {});
    const options = { childList: true, subtree: true, attributes: true, characterData: true };
    observer.observe(document, options);
    const startedAt = performance.now();
    let changedAt = startedAt;
    while (performance.now() - changedAt < QUIET_MS && performance.now() - startedAt < 5 * QUIET_MS) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      if (observer.takeRecords().length > 0) changedAt = performance.now();
    }
    observer.disconnect();
  };
  // A path of this document alone: a record in a frame is checked in its own frame's document.
  function resolvePath(path) {
    let node = document;
    for (const piece of path.split(/(>>S>>)/)) {
      if (piece === ">>S>>") node = node.nodeType === 1 ? shadowOf(node) : null;
      else {
        for (const step of piece.split(">").filter(Boolean)) {
          const [, tag, position] = /^(.*)\[(\d+)\]$/.exec(step) ?? [];
          const children = [...(node?.children ?? [])].filter((child) => child.tagName.toLowerCase() === tag);
          const isDoubledRoot = tag === "html" && node?.nodeType === 1 && node.tagName.toLowerCase() === "html";
          node = children[position - 1] ?? (isDoubledRoot ? node : null);
        }
      }
      if (!node) return null;
    }
    return node.nodeType === 1 ? node : null;
  }

  /** The innermost element at a point of the top viewport, through shadow roots and same-origin frames. */
  function deepestAt(x, y) {
    let owner = document;
    for (let depth = 0; depth < 30; depth++) {
      let hit = owner.elementFromPoint(x, y);
      for (let root = hit && shadowOf(hit); root; root = shadowOf(hit)) {
        const inner = root.elementFromPoint(x, y);
        if (!inner || inner === hit) break;
        hit = inner;
      }
      const inner = hit && documentOf(hit);
      if (!inner) return hit;
      const origin = contentOriginOf(hit);
      // A frame within this document that is turned or scaled is not entered: what stands there stands in it.
      if (isTransformed(hit) || !inner.elementFromPoint(x - origin.x, y - origin.y)) return hit;
      x -= origin.x;
      y -= origin.y;
      owner = inner;
    }
    return null;
  }

  /**
   * Whether the element or what holds it in this document, as the browser lays it out (through the slots that show it),
   * is transformed or shown in perspective.
   */
  function isTransformed(element) {
    for (let node = element; node; node = node.assignedSlot ?? node.parentElement ?? node.parentNode?.host ?? null) {
      const { transform, rotate, scale, perspective } = getComputedStyle(node);
      if ([transform, rotate, scale, perspective].some((value) => value && value !== "none")) return true;
    }
    return false;
  }

  /** The bounds of where the map takes the box's corners; the box itself without a map. */
  function mapBox(map, box) {
    if (!map) return box;
    const corners = [
      [box.x, box.y],
      [box.x + box.width, box.y],
      [box.x + box.width, box.y + box.height],
      [box.x, box.y + box.height],
    ].map(([u, v]) => {
      const depth = 1 + u * map.perspective.x + v * map.perspective.y;
      return [(map.x + u * map.xAxis.x + v * map.yAxis.x) / depth, (map.y + u * map.xAxis.y + v * map.yAxis.y) / depth];
    });
    const xs = corners.map(([x]) => x);
    const ys = corners.map(([, y]) => y);
    const [left, top] = [Math.min(...xs), Math.min(...ys)];
    return { x: left, y: top, width: Math.max(...xs) - left, height: Math.max(...ys) - top };
  }

  /** Whether `inner` is `element` or lies within it, in the composed tree. */
  function isWithin(inner, element) {
    for (let node = inner; node;) {
      if (node === element) return true;
      const root = node.parentNode;
      node =
        node.assignedSlot ??
        node.parentElement ??
        (root?.host || (root?.nodeType === 9 ? root.defaultView?.frameElement : null) || null);
    }
    return false;
  }

  /**
   * In this document, through the shadow hosts that the selector names before each ">>S>>" (a frame's document is
   * checked in its own frame). A container of one copy of a component is not another copy's of the same selector.
   */
  function findContainer({ selector }) {
    let root = document;
    let found = null;
    for (const piece of selector.split(">>S>>")) {
      if (found) root = shadowOf(found);
      try {
        found = root?.querySelector(piece) ?? null;
      } catch {
        return null;
      }
      if (!found) return null;
    }
    return found;
  }

  const collapsed = (text) => (text ?? "").replace(/\s+/g, " ").trim();
  const problems = [];
  let owner = null;
  const name = (record) => `${record.tag} "${record.text ?? ""}" at ${record.fullPath ?? record.path}`;

  if (state.scrollX !== null) scrollTo({ left: state.scrollX, top: state.scrollY, behavior: "instant" });
  await frames(2);
  // A window that cannot stand where the record says it was found, as a page that snaps its scroll, leaves nothing
  // of the record to check there.
  if (
    state.scrollX !== null &&
    (Math.abs(scrollX - state.scrollX) > tolerancePx || Math.abs(scrollY - state.scrollY) > tolerancePx)
  ) {
    const where = `${Math.round(scrollX)},${Math.round(scrollY)}`;
    const problem = (record) =>
      `${name(record)}: found with the window at ${state.scrollX},${state.scrollY}, which stands at ${where} there`;
    return { problems: records.map(problem) };
  }
  // The containers around the one named, which the page's containers put back after it, in the order found.
  const outerStarts = [];
  for (const named of state.outer ?? []) {
    const outer = findContainer(named);
    if (!outer) {
      return { problems: records.map((record) => `${name(record)}: its container ${named.selector} is not found`) };
    }
    outerStarts.push([outer, { top: outer.scrollTop, left: outer.scrollLeft }]);
    outer.scrollTo({ top: named.scrollTop, left: named.scrollLeft, behavior: "instant" });
    outer.dispatchEvent(new Event("scroll"));
  }
  if (outerStarts.length > 0) await frames(3);
  let scroller = null;
  let scrollerStart = null;
  if (state.container) {
    scroller = findContainer(state.container);
    // Then it lies in the document of a frame on the way.
    if (!scroller && state.mayLieDeeper) state.container = null;
    if (scroller) {
      scrollerStart = { top: scroller.scrollTop, left: scroller.scrollLeft };
      scroller.scrollTo({ top: state.container.scrollTop, left: state.container.scrollLeft, behavior: "instant" });
      scroller.dispatchEvent(new Event("scroll"));
      await frames(3);
    }
  }
  try {
    for (const record of records) {
      if (state.container && !scroller) {
        problems.push(`${name(record)}: its container ${state.container.selector} is not found`);
        continue;
      }
      const element = resolvePath(record.path);
      if (!element) {
        problems.push(`${name(record)}: its path finds nothing`);
        continue;
      }
      if (record.onlyHit) {
        if (!isWithin(deepestAt(record.hitX, record.hitY), element)) {
          problems.push(`${name(record)}: its hit point ${record.hitX},${record.hitY} does not go into its frame`);
        }
        const origin = contentOriginOf(element);
        globalThis[Symbol.for(ownerSlot)] = element;
        owner = owners.includes(element)
          ? {
              index: owners.indexOf(element),
              origin,
              box: boxOf(element).toJSON(),
              isTransformed: isTransformed(element),
            }
          : null;
        continue;
      }
      const root = element.getRootNode();
      let bySelector = null;
      try {
        bySelector = root.querySelector(record.selector);
      } catch {
        bySelector = null;
      }
      if (bySelector !== element) problems.push(`${name(record)}: its selector ${record.selector} does not find it`);

      // A text cut short, in the record or now, is that of a container, which changes as it scrolls and as what it
      // holds renders, by design.
      const text = shownTextOf(element);
      const isCut = Math.max(text?.length ?? 0, record.text?.length ?? 0) >= textCompared;
      if (text && record.text && !isCut && record.text !== text) {
        problems.push(`${name(record)}: its path finds "${text.slice(0, textCompared)}"`);
      }

      if (typeof record.x === "number") {
        const box = mapBox(record.toTop, boxOf(element));
        const actual = [box.x, box.y, box.width, box.height];
        const perceived = [record.x, record.y, record.width, record.height];
        if (actual.some((value, index) => Math.abs(value - perceived[index]) > tolerancePx)) {
          const shown = actual.map(Math.round).join(",");
          problems.push(`${name(record)}: box ${perceived.join(",")}, but the element stands at ${shown}`);
        }
      }

      if (typeof record.hitX === "number") {
        const hit = deepestAt(record.hitX, record.hitY);
        if (!hit || !isWithin(hit, element)) {
          const what = hit ? `${hit.tagName.toLowerCase()} "${collapsed(hit.innerText).slice(0, 40)}"` : "nothing";
          problems.push(`${name(record)}: at its hit point ${record.hitX},${record.hitY} stands ${what}`);
        }
      }
    }
  } finally {
    const moved = [...outerStarts, ...(scroller ? [[scroller, scrollerStart]] : [])].reverse();
    for (const [element, start] of moved) {
      element.scrollTo({ ...start, behavior: "instant" });
      element.dispatchEvent(new Event("scroll"));
    }
    if (moved.length > 0) await quiet();
  }
  return { problems, owner, hasContainer: !!scroller };
}
