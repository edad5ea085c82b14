// Scans one scroll position: probes the viewport and its scroll containers, makes records of what is new, and feeds the
// snapshot collector.

import { natives } from "../common/natives.js";
import { container } from "../common/container.js";
import { attempt, boxHolds } from "../common/dom.js";
import { MAX_SCROLL_ATTEMPTS, isAt, scrollPosition, scrollToPosition, shortWait } from "../common/scrolling.js";
import { PageSelectors } from "../selector/page_selectors.js";
import { anchorPoints, inViewport, pageElements, viewportBoxOf } from "./anchor_points.js";
import { Discovery } from "./discovery.js";
import { ElementRecords, pathsOf } from "./element_records.js";
import { findScrollContainers, scanScrollContainers, whileScrolledTo } from "./scroll_containers.js";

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

function discover(settings, seenPaths, phase) {
  const discovery = new Discovery(seenPaths, phase);
  const { margin } = settings;
  const viewport = { left: margin, top: margin, right: window.innerWidth - 1, bottom: window.innerHeight - 1 };

  // Hit testing changes nothing, so one list of elements serves both steps.
  const visible = timed(phase, "containerCollectMs", () => inViewport(pageElements()));
  const points = timed(phase, "anchorBuildMs", () => anchorPoints(visible, viewport));
  timed(phase, "anchorHitTestMs", () => discovery.probe(points));
  const containers = timed(phase, "containerFilterMs", () => findScrollContainers(visible));
  timed(phase, "containerTraversalMs", () => scanScrollContainers(containers, discovery, settings));
  return discovery.candidates;
}

/**
 * A page that shifts its elements while a container is scrolled can bring a new one onto a path that an earlier position
 * has reported. The path stays the first element's.
 */
const isFreePath = (path) => !container().__unifiedCaptureCollector__?.hasObserved?.(path);

function capture(candidates, selectors) {
  if (candidates.length === 0) return;
  const collector = container().__unifiedCaptureCollector__;
  if (typeof collector?.observe !== "function") throw new Error("PERCEPTION_SCAN_COLLECTOR_MISSING");
  collector.observe(candidates, selectors);
}

/** Whether the element's box, as the scanned viewport shows it, still holds the point that found it. */
function holdsItsPoint({ element, point }) {
  return attempt(() => boxHolds(viewportBoxOf(element), point), false);
}

/** The hits found in a container that has changed since, by the container and the offsets at which they were found. */
function staleGroups(hits) {
  const groups = new Map();
  natives.forEach(hits, (hit, index) => {
    const { recipe } = hit;
    if (!recipe?.isStale) return;
    const key = `${recipe.scrollTop}:${recipe.scrollLeft}`;
    const offsets = groups.get(recipe.container) ?? new Map();
    groups.set(recipe.container, offsets);
    if (!offsets.has(key)) offsets.set(key, { container: recipe.container, recipe, indexes: [] });
    natives.push(offsets.get(key).indexes, index);
  });
  return natives.flatMap([...natives.values(groups)], (offsets) => [...natives.values(offsets)]);
}

/**
 * Describes the hits and shows them to the snapshot collector, and answers what was described, in the hits' order.
 *
 * A container that has changed since an element was found in it, as a virtual list that recycles its rows does, is
 * scrolled back to where it was found, as an action on it will be. There the element is described when it is still
 * where it was found; else it now shows something else, and is described as the page stands once the scan is done,
 * as though it had not been found in the container. Paths are those of the page as the scan leaves it.
 */
function describeAndCapture(hits, settings, position, phase) {
  const paths = pathsOf(hits);
  const isFree = natives.map(paths, isFreePath);
  const described = [];
  const describeAll = (entries) => {
    const selectors = new PageSelectors(settings.selectorFunction);
    const records = new ElementRecords(settings, position, selectors);
    timed(phase, "serializeMs", () => {
      for (const [index, hit] of entries) described[index] = records.describe(hit, paths[index]);
      records.addRows(natives.map(entries, ([index, { element }]) => ({ record: described[index].record, element })));
    });
    const free = natives.map(
      natives.filter(entries, ([index]) => isFree[index]),
      ([index]) => described[index].candidate,
    );
    timed(phase, "captureMs", () => capture(free, selectors));
  };

  const inPlace = natives.filter(
    natives.map(hits, (hit, index) => [index, hit]),
    ([, { recipe }]) => !recipe?.isStale,
  );
  for (const { container: scroller, recipe, indexes } of staleGroups(hits)) {
    whileScrolledTo(scroller, recipe, () => {
      const there = [];
      for (const index of indexes) {
        const hit = hits[index];
        if (!hit.element.isConnected) natives.push(inPlace, [index, hit]);
        else if (holdsItsPoint(hit)) natives.push(there, [index, hit]);
        else natives.push(inPlace, [index, { ...hit, recipe: null, isAdrift: true }]);
      }
      describeAll(there);
    });
  }
  natives.sort(inPlace, ([first], [second]) => first - second);
  // Last, so that these describe the page as the scan leaves it.
  describeAll(inPlace);
  return natives.filter(described, (_, index) => isFree[index]);
}

/** Answers the new `records` and `newPaths`, the position's `phase`, and its `result` as the host reads it. */
export async function scanPosition(position, settings, seenPaths) {
  const startedAt = performance.now();
  const phase = emptyPhase();
  const scroll = await settleAt(position, settings);
  phase.settleMs = performance.now() - startedAt;

  const found = timed(phase, "scanMs", () => discover(settings, seenPaths, phase));
  phase.candidateCount = found.length;

  const described = describeAndCapture(natives.slice(found, 0, settings.maxNodes), settings, position, phase);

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
    newPaths: natives.map(found, (hit) => hit.scanPath),
    phase,
    result,
  };
}
