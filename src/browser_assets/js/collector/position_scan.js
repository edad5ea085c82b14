// Scans one scroll position: probes the viewport and its scroll containers, makes records of what is new, and feeds the
// snapshot collector.

import { natives } from "../common/natives.js";
import { container, isShownWithin } from "../common/container.js";
import { attempt, viewportBoxOf } from "../common/dom.js";
import { composedText } from "../common/text.js";
import { ElementPaths, resolveScanPath } from "../common/element_path.js";
import { MAX_SCROLL_ATTEMPTS, isAt, scrollPosition, scrollToPosition, shortWait } from "../common/scrolling.js";
import { PageSelectors } from "../selector/page_selectors.js";
import { anchorPoints, inViewport, pageElements } from "./anchor_points.js";
import {
  ContainerRows,
  Discovery,
  heldText,
  holderAt,
  holdsAsFound,
  isUnmoved,
  pointWhereShown,
  replacementOf,
  showsAsFound,
  showsAt,
  standsAt,
} from "./discovery.js";
import { ElementRecords, pathsOf } from "./element_records.js";
import { ScrolledPage, findScrollContainers, isShownOutOfOrder, scanScrollContainers } from "./scroll_containers.js";

/** What a position reports about itself. Verdicts on actionability are the service's, so their time stays 0. */
const REPORTED_PER_POSITION = natives.match(
  `
  settleMs scanMs anchorBuildMs anchorHitTestMs containerCollectMs containerFilterMs containerTraversalMs
  isActionableMs serializeMs captureMs candidateCount`,
  /\S+/g,
);
const REPORTED_IN_TOTAL_ONLY = natives.match(
  `
  anchorInputCount anchorSkippedCount hitTestCallCount pointerIneligibleFallbackStopCount candidateCapacityCheckCount
  candidateCapacityCheckedCount candidateCapacityReachedCount candidateCapacityCheckMs`,
  /\S+/g,
);

/** The times and counts of a scan, all 0. */
export function emptyPhase() {
  return Object.fromEntries(natives.map([...REPORTED_PER_POSITION, ...REPORTED_IN_TOTAL_ONLY], (name) => [name, 0]));
}

function timed(phase, name, work) {
  const startedAt = performance.now();
  const result = work();
  phase[name] += performance.now() - startedAt;
  return result;
}

async function settleAt(target, { useBodyScroll, dispatchScroll }) {
  let attempts = 0;
  while (dispatchScroll && attempts < MAX_SCROLL_ATTEMPTS) {
    attempts++;
    scrollToPosition(target, useBodyScroll);
    await shortWait();
    if (isAt(scrollPosition(useBodyScroll), target)) break;
    await shortWait();
  }
  const actual = scrollPosition(useBodyScroll);
  return { scrollOk: isAt(actual, target), actualX: actual.x, actualY: actual.y, attempts };
}

const viewportRegion = (margin) => ({
  left: margin,
  top: margin,
  right: window.innerWidth - 1,
  bottom: window.innerHeight - 1,
});

async function timedAsync(phase, name, work) {
  const startedAt = performance.now();
  const result = await work();
  phase[name] += performance.now() - startedAt;
  return result;
}

/**
 * A page that went on rendering after its containers were put back may show in the viewport what it did not show
 * before: that is found and described too.
 */
function describeShownSince({ discovery, describer }, settings, phase) {
  const known = discovery.candidates.length;
  probeViewport(discovery, settings, phase);
  const room = Math.max(0, settings.maxNodes - natives.filter(describer.described, Boolean).length);
  const shown = natives.slice(discovery.candidates, known, known + room);
  describer.describe(natives.map(shown, (hit, at) => [known + at, hit]));
}

/**
 * What the position found and left out on the way, as a node that the page gave to another item before it could be
 * described where it was found, or one that the page put in the place of another, is described where the page shows
 * it once the position is done, as it stands then: what is on show is perceived by a live record. What lies beyond
 * the position's count stays left out.
 */
function describeLeftOut({ discovery, describer, region }, settings) {
  const room = Math.max(0, settings.maxNodes - natives.filter(describer.described, Boolean).length);
  const shown = [];
  const counted = Math.min(discovery.candidates.length, settings.maxNodes);
  for (let index = 0; index < counted && shown.length < room; index++) {
    const hit = discovery.candidates[index];
    const element = hit.standIn ?? hit.element;
    if (describer.described[index] || !element.isConnected || !hit.point) continue;
    const isInPlace = attempt(() => standsAt(element, hit.point), false);
    const point = isInPlace ? hit.point : pointWhereShown(element, region);
    if (point) natives.push(shown, [index, { ...hit, element, point, recipe: null, isAdrift: !isInPlace }]);
  }
  describer.describe(shown);
}

/**
 * Hit-tests the viewport, and answers what it found to be visible there. `boxes`, when given, takes the box of every
 * element of the scanned document.
 */
function probeViewport(discovery, settings, phase, boxes = null) {
  // Hit testing changes nothing, so one list of elements serves this step and the containers'.
  const visible = timed(phase, "containerCollectMs", () => inViewport(pageElements(), boxes));
  const points = timed(phase, "anchorBuildMs", () => anchorPoints(visible, viewportRegion(settings.margin)));
  timed(phase, "anchorHitTestMs", () => discovery.probe(points));
  return visible;
}

async function probeContainers(visible, discovery, settings, phase, page, inView) {
  const containers = timed(phase, "containerFilterMs", () => findScrollContainers(visible));
  if (containers.length > 0) discovery.noteAtRest(inView);
  const startedAt = performance.now();
  await scanScrollContainers(containers, discovery, settings, page);
  phase.containerTraversalMs += performance.now() - startedAt;
}

/**
 * A page that shifts its elements while a container is scrolled can bring a new one onto a path that an earlier position
 * has reported. The path stays the first element's.
 */
const isFreePath = (path) => !container().__unifiedCaptureCollector__?.hasObserved?.(path);

function capture(candidates, selectors, boxes) {
  if (candidates.length === 0) return;
  const collector = container().__unifiedCaptureCollector__;
  if (typeof collector?.observe !== "function") throw new Error("PERCEPTION_SCAN_COLLECTOR_MISSING");
  collector.observe(candidates, selectors, boxes);
}

/**
 * The entries [index, hit] found in a container that has changed since, by container, and in it by the offsets that
 * they were found at.
 */
function staleGroups(entries) {
  const groups = new Map();
  for (const entry of entries) {
    const { recipe } = entry[1];
    if (!recipe?.isStale) continue;
    const key = `${recipe.scrollTop}:${recipe.scrollLeft}`;
    const offsets = groups.get(recipe.container) ?? new Map();
    groups.set(recipe.container, offsets);
    if (!offsets.has(key)) offsets.set(key, { recipe, group: [] });
    natives.push(offsets.get(key).group, entry);
  }
  const found = [];
  for (const [scroller, offsets] of groups) natives.push(found, { scroller, offsets: [...natives.values(offsets)] });
  return found;
}

/** Describes and captures hits together, in the page as it is now. */
class Describer {
  #settings;
  #scroll;
  #phase;
  /** What was described, by the hit's index. */
  described = [];
  #reserved = new Set();

  constructor(settings, scroll, phase) {
    this.#settings = settings;
    this.#scroll = scroll;
    this.#phase = phase;
  }

  /**
   * `entries` is a list of [index, hit]. A hit whose path another record has taken is left out. `boxes`, when given,
   * holds the boxes of elements as the page shows them still.
   */
  describe(entries, boxes = null) {
    const selectors = new PageSelectors(this.#settings.selectorFunction);
    const records = new ElementRecords(this.#settings, this.#scroll, selectors, boxes);
    const paths = pathsOf(natives.map(entries, ([, hit]) => hit));
    const free = natives.filter(
      natives.map(entries, (entry, at) => [...entry, paths[at]]),
      ([, , path]) => isFreePath(path) && !this.#reserved.has(path),
    );
    timed(this.#phase, "serializeMs", () => {
      for (const [index, hit, path] of free) this.described[index] = records.describe(hit, path);
      records.addRows(natives.map(free, ([index, { element }]) => ({ record: this.described[index].record, element })));
    });
    const candidates = natives.map(free, ([index]) => this.described[index].candidate);
    timed(this.#phase, "captureMs", () => capture(candidates, selectors, boxes));
  }

  /** Keeps these paths from the records described until the next call. */
  reserve(paths) {
    this.#reserved = new Set(paths);
  }
}

const standingHits = (entries, discovery, region) =>
  natives.filter(
    natives.map(entries, ([index, hit]) => [index, asItStands(hit, discovery, region)]),
    ([, hit]) => hit,
  );

/** What the page has put in the place of an element that it showed at rest and has dropped since, showing the same. */
function inItsPlaceAtRest({ element, point, atRest }) {
  const live = atRest && attempt(() => replacementOf({ element, point }, atRest.ancestors));
  return live && showsAt(live, point, atRest.text) ? live : null;
}

/** The paths under which the page shows at rest what the hits found there, with the page at rest. */
function restingPathsOf(hits) {
  const paths = new ElementPaths();
  return natives.map(hits, (hit) => {
    const element = hit.element.isConnected ? hit.element : inItsPlaceAtRest(hit);
    return element ? paths.of(element) : hit.scanPath;
  });
}

/**
 * The hit as the page now shows it. An element that the page has dropped gives way to the one that it put in its
 * place, when no other record describes that one; one that no longer stands at the point that found it is described
 * at a point where it stands now. Null when neither is on show: the record would join two moments.
 */
function asItStands(hit, discovery, region) {
  let { element } = hit;
  if (!element.isConnected) {
    const live = inItsPlaceAtRest(hit) ?? attempt(() => resolveScanPath(hit.scanPath));
    // With nothing in its place, what was found stays as it was found.
    if (!live) return hit;
    if (discovery.isEmitted(live)) return null;
    discovery.adopt(live);
    hit.standIn = live;
    element = live;
  } else if (standsAt(element, hit.point)) {
    return hit;
  }
  const point = pointWhereShown(element, region);
  return point && { ...hit, element, point, recipe: null, isAdrift: true };
}

/** The hit as the element that the page has put in the place of its own shows it, when that shows what was found. */
function inItsPlace(hit, discovery) {
  const live = attempt(() => replacementOf(hit, hit.recipe.ancestors));
  if (!live || discovery.isEmitted(live) || !showsAsFound({ ...hit, element: live })) return null;
  return { ...hit, element: live };
}

/**
 * Describes what was found while the containers were scrolled, and shows it to the snapshot collector. `entries` is a
 * list of [index, hit].
 *
 * Each record is taken in one state of the page, the one its element was found in. What was found in a container that
 * is unchanged since is described as the page stands, with the box it had where it was found. A container that has
 * changed since, as a virtual list that hands its rows to other items does, is put back where each element was found as
 * a lookup before an action puts it back, in one move from where it rests: where a list places a row at an offset, and
 * in which node, may depend on how it got there, and the record tells what a lookup finds. What the element's path then
 * finds is described there when it holds what the element held; else nothing is. A container that such a jump there
 * and back leaves holding other content at rest deals its rows anew at each lookup, and only what is found so again,
 * after the container has been to its farthest offset and back, is described. When the container, at rest with its
 * nodes out of the order in which it shows them, moves them among their siblings, no lookup can be made to find again
 * what it showed elsewhere: only what it still shows in the nodes found, where they were found, is described, with the
 * boxes that they had there, and the rest is dropped. An element that the page has dropped gives way to the one that the page has put in its place where it was found, which is looked for as
 * an action finds it, with the container moved there from where the scan leaves it; it is dropped when the container
 * places its nodes by the way it was scrolled, so that no path would find that one there again. With nothing in its
 * place there, it gives way to what the page has put in its place once the scan is done. An element found outside the
 * container being scrolled is described as the page stands once the scan is done, where it stands then. What the
 * viewport shows at rest is described last, as the list stands once every jump is done.
 */
async function describeContainerHits(entries, context) {
  const { discovery, describer, region, page, inView } = context;
  const hasSwept = page.hasScrolled;
  const standing = (list) => standingHits(list, discovery, region);
  // Still the nodes they were, holding what they held, where they were, as the scan leaves the page.
  const paths = new ElementPaths();
  const rows = new ContainerRows();
  const unmoved = new Set(natives.filter(entries, ([, hit]) => hit.recipe?.isStale && isUnmoved(hit, paths, rows)));
  const inPlace = natives.filter(entries, ([, { recipe }]) => !recipe?.isStale);
  // Found outside the container being scrolled, so where the page stood then.
  const isMoved = ([, hit]) => hasSwept && !hit.recipe;
  describer.describe([
    ...natives.filter(inPlace, (entry) => !isMoved(entry)),
    ...standing(natives.filter(inPlace, isMoved)),
  ]);

  // Dropped: a node that the page has given to another item since it was found would join two moments. What the
  // page shows as the scan leaves it was described before the containers were scrolled.
  const gone = [];
  for (const { scroller, offsets } of staleGroups(entries)) {
    const start = { scrollTop: scroller.scrollTop, scrollLeft: scroller.scrollLeft };
    const dropped = [];
    // A container that shows its content at rest in another order once it has been scrolled elsewhere and back places
    // its nodes by the way it was scrolled: what it builds anew elsewhere has no path that finds it there.
    const shownAtRest = () => attempt(() => composedText(scroller));
    const atRest = shownAtRest();
    let placesSteadily = true;
    let hasWatchedMoves = false;
    const lookups = [];
    try {
      for (const { recipe, group } of offsets) {
        // Nothing that it still holds would be described.
        if (recipe.isUnsteady && natives.every(group, ([, { element }]) => element.isConnected)) continue;
        const elements = natives.map(group, ([, { element }]) => element);
        if (!hasWatchedMoves) {
          // A container that leaves its nodes where its scrolling put them, and puts them in order once it has come to
          // rest, hands its nodes out by the way it was scrolled: a lookup that puts it straight back at the offset
          // finds others there, elsewhere among their siblings. One that its scrolling never made move a node may
          // keep them out of order without showing it at the offset.
          hasWatchedMoves = true;
          await page.scrollTo(scroller, recipe);
          const isOutOfOrder = !recipe.movesNodes || attempt(() => isShownOutOfOrder(elements, scroller), false);
          if (isOutOfOrder && (await page.movesOnceStill(scroller))) {
            discovery.markUnsteady(scroller);
            await page.scrollTo(scroller, start);
            describeUnmoved(scroller, offsets, unmoved, context);
          } else {
            await page.scrollTo(scroller, start);
          }
        }
        const detached = natives.filter(group, ([, hit]) => !hit.element.isConnected);
        if (detached.length > 0) natives.push(dropped, { recipe, group: detached });
        if (!recipe.isUnsteady) natives.push(lookups, { recipe, group });
      }
      await describeAsLookedUp(scroller, lookups, start, context);
      if (dropped.length > 0) {
        await page.scrollTo(scroller, start);
        placesSteadily = !natives.some(dropped, ({ recipe }) => recipe.isUnsteady) && shownAtRest() === atRest;
        // What the viewport shows at rest keeps its paths, wherever the page has put it since.
        describer.reserve(restingPathsOf(inView));
      }
      for (const { recipe, group } of dropped) {
        await page.scrollTo(scroller, recipe);
        const there = [];
        for (const [index, hit] of group) {
          const replacement = inItsPlace(hit, discovery);
          if (!replacement) {
            natives.push(gone, [index, hit]);
          } else if (placesSteadily) {
            hit.standIn = replacement.element;
            natives.push(there, [index, replacement]);
          }
        }
        for (const [, { element }] of there) discovery.adopt(element);
        describer.describe(there);
        await page.scrollTo(scroller, start);
        placesSteadily &&= shownAtRest() === atRest;
      }
    } finally {
      await page.scrollTo(scroller, start);
    }
  }
  natives.sort(gone, ([first], [second]) => first - second);
  describer.describe(standing(gone));
}

/** Whether two boxes stand within a pixel of each other. */
const isSameBox = (first, second) =>
  natives.every(["x", "y", "width", "height"], (side) => Math.abs(first[side] - second[side]) <= 1);

/**
 * The entries [index, hit] of `group` as a lookup finds them now: what the hit's path finds, when it holds what the hit
 * found, at a point where it stands; else the element that stands at the hit's point holding it, as a list shows it
 * that deals its rows to its nodes by the way it got to the offset. Each element once.
 */
function foundByPath(group, region) {
  const rows = new ContainerRows();
  const found = [];
  const taken = new Set();
  for (const [index, hit] of group) {
    const byPath = attempt(() => resolveScanPath(hit.scanPath));
    const holds = byPath && !taken.has(byPath) && attempt(() => holdsAsFound(byPath, hit.recipe, rows), false);
    const element = holds ? byPath : holderAt(hit, rows);
    if (!element || taken.has(element)) continue;
    const point = attempt(() => standsAt(element, hit.point), false) ? hit.point : pointWhereShown(element, region);
    if (!point) continue;
    taken.add(element);
    natives.push(found, [index, { ...hit, element, point, found: hit }]);
  }
  return found;
}

/**
 * A container that moves its nodes among their siblings once it is still places its rows by the way it was scrolled,
 * and a lookup cannot be made to find again what was found at an offset. What it still shows in the nodes that were
 * found, where they were found, as it rests, is described with the boxes they had where they were found; the rest is
 * left out.
 */
function describeUnmoved(scroller, offsets, unmoved, { describer }) {
  const paths = new ElementPaths();
  const rows = new ContainerRows();
  const kept = [];
  for (const { group } of offsets) {
    for (const entry of group) {
      if (!unmoved.has(entry) || !isUnmoved(entry[1], paths, rows)) continue;
      entry[1].recipe.isStale = false;
      natives.push(kept, entry);
    }
  }
  describer.describe(kept);
}

/** What each hit's path finds, by the hit's index, with the element's box now. */
const foundBoxes = (found) =>
  new Map(natives.map(found, ([index, { element }]) => [index, { element, box: viewportBoxOf(element) }]));

/**
 * Describes the entries [index, hit] of each of `lookups`, {recipe, group}, found with the container at the offset of
 * its `recipe`, as a lookup before an action finds them: with the container put there in one move from `start`, where
 * it rests. A container that a jump there and back leaves holding other content at rest deals its rows anew at each
 * lookup: what another lookup changes for good stays true of none, and each entry must be found so once more, the same
 * element in the same place, after the container has been to its farthest offset and back. Between its lookups, a
 * container whose page goes on changing it once it is back is left to come to rest. It is left at `start`.
 */
async function describeAsLookedUp(scroller, lookups, start, context) {
  const { page, region, describer, discovery } = context;
  if (lookups.length === 0) return;
  const far = farthestOf(lookups, start);
  const drift = await driftOnJumps(scroller, far, start, context);
  const backAtRest = async () => {
    await page.jumpTo(scroller, start);
    if (drift?.restsLate) await page.rest(scroller);
  };
  const firsts = [];
  if (drift) {
    for (const { recipe, group } of lookups) {
      await page.jumpTo(scroller, recipe);
      natives.push(firsts, foundBoxes(foundByPath(group, region)));
      await backAtRest();
    }
    await page.jumpTo(scroller, far);
    await backAtRest();
  }
  let at = 0;
  for (const { recipe, group } of lookups) {
    const first = drift ? firsts[at++] : null;
    if (first?.size === 0) continue;
    await page.jumpTo(scroller, recipe);
    const found = natives.filter(foundByPath(group, region), ([index, { element }]) => {
      const before = first?.get(index);
      return !first || (before?.element === element && isSameBox(before.box, viewportBoxOf(element)));
    });
    for (const [, hit] of found) {
      if (hit.element === hit.found.element) continue;
      hit.found.standIn = hit.element;
      discovery.adopt(hit.element);
    }
    describer.describe(found);
    await backAtRest();
  }
}

/** The offsets of `offsets`, each {recipe}, that lie farthest from `start`. */
function farthestOf(offsets, start) {
  const distance = ({ recipe }) =>
    Math.abs(recipe.scrollTop - start.scrollTop) + Math.abs(recipe.scrollLeft - start.scrollLeft);
  return natives.reduce(offsets, (farthest, entry) => (distance(entry) > distance(farthest) ? entry : farthest)).recipe;
}

/**
 * Whether a jump of the container to `far` and back leaves the nodes that it showed at rest, as the viewport found
 * them, holding other content: then each lookup deals its rows anew, and what one finds at an offset the next may not.
 * Null when it does not; else {restsLate}, whether the page goes on changing the container once it is back.
 */
async function driftOnJumps(scroller, far, start, { page, inView }) {
  const resting = natives.filter(
    inView,
    ({ element }) => element.isConnected && attempt(() => isShownWithin(element, scroller), false),
  );
  if (resting.length === 0) return null;
  const held = natives.map(resting, ({ element }) => attempt(() => heldText(element)));
  await page.jumpTo(scroller, far);
  await page.jumpTo(scroller, start);
  const drifts = natives.some(
    resting,
    ({ element }, at) => !element.isConnected || attempt(() => heldText(element)) !== held[at],
  );
  return drifts ? { restsLate: await page.rest(scroller) } : null;
}

/** Answers the new `records` and `newPaths`, the position's `phase`, and its `result` as the host reads it. */
export async function scanPosition(position, settings, seenPaths) {
  const startedAt = performance.now();
  const phase = emptyPhase();
  const scroll = await settleAt(position, settings);
  phase.settleMs = performance.now() - startedAt;

  const discovery = new Discovery(seenPaths, phase);
  // The records name the scroll at which the page stands as it is read, which a page that snaps or clamps its scroll
  // may have taken elsewhere than the one asked for.
  const describer = new Describer(settings, { x: scroll.actualX, y: scroll.actualY }, phase);
  const region = viewportRegion(settings.margin);
  const scanStartedAt = performance.now();
  const boxes = new Map();
  const visible = probeViewport(discovery, settings, phase, boxes);
  // Found where the page stood of itself: no container's scrolling gives them another point.
  const inView = natives.slice(discovery.candidates, 0, settings.maxNodes);
  discovery.keepFound(inView);
  const page = new ScrolledPage();
  await probeContainers(visible, discovery, settings, phase, page, inView);
  phase.scanMs += performance.now() - scanStartedAt;
  const later = natives.map(natives.slice(discovery.candidates, inView.length, settings.maxNodes), (hit, at) => [
    inView.length + at,
    hit,
  ]);

  const context = { discovery, describer, region, page, inView };
  const inViewEntries = natives.map(inView, (hit, index) => [index, hit]);
  // What the viewport shows keeps its paths; what a container showed elsewhere gives way.
  if (later.length > 0) {
    describer.reserve(pathsOf(inView));
    await describeContainerHits(later, context);
    describer.reserve([]);
  }
  await timedAsync(phase, "containerTraversalMs", () => page.settle());
  // Where no container was scrolled, the page has had no frame since the viewport was probed: its boxes stand.
  if (page.hasScrolled) describer.describe(standingHits(inViewEntries, discovery, region));
  else describer.describe(inViewEntries, boxes);
  if (page.rendersLate) describeShownSince(context, settings, phase);
  if (page.hasScrolled) describeLeftOut(context, settings);
  phase.candidateCount = discovery.candidates.length;
  const described = natives.filter(describer.described, Boolean);

  const result = {
    x: position.x,
    y: position.y,
    ...scroll,
    ...Object.fromEntries(natives.map(REPORTED_PER_POSITION, (name) => [name, phase[name]])),
    elementsAddedAtThisPosition: described.length,
    perPositionWallMs: performance.now() - startedAt,
  };
  return {
    records: natives.map(described, ({ record }) => record),
    newPaths: natives.map(discovery.candidates, (hit) => hit.scanPath),
    phase,
    result,
  };
}
