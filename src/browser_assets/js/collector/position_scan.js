// Scans one scroll position: probes the viewport and its scroll containers, makes records of what is new, and feeds the
// snapshot collector.

import { natives } from "../common/natives.js";
import { container } from "../common/container.js";
import { attempt, boxOf, hasExtent, inScannedViewport } from "../common/dom.js";
import { composedText } from "../common/text.js";
import { ElementPaths, resolveElementPath, resolveScanPath } from "../common/element_path.js";
import {
  MAX_SCROLL_ATTEMPTS,
  isAt,
  isNear,
  moveRendered,
  scrollPageTo,
  scrollPosition,
  shortWait,
} from "../common/scrolling.js";
import { PageSelectors } from "../selector/page_selectors.js";
import { anchorPoints, inViewport, pageElements } from "./anchor_points.js";
import {
  ContainerRows,
  Discovery,
  holdsTextAsFound,
  isGivenAway,
  isNoLongerFound,
  isUnmoved,
  LikenessAtRest,
  pointWhereShown,
  readsAsFound,
  replacementOf,
  ShownReads,
  showsAsFound,
  shownAgain,
  standsAt,
} from "./discovery.js";
import { ElementRecords, asReadNow, pathsOf } from "./element_records.js";
import { MAX_TEXT_LENGTH, elementText } from "./element_text.js";
import { RecordedPaths, foundNow, frameScrollOf, isSameSize, placeInDocument, takenKeyOf } from "./recorded_paths.js";
import { ScrolledPage, findScrollContainers, isShownOutOfOrder, scanScrollContainers } from "./scroll_containers.js";
import { ShownBySweep } from "./shown_by_sweep.js";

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

/**
 * Brings the window to `target`, or with `dispatchScroll` false finds it where the host's step put it. A move that the
 * step made is read once the page has rendered it and answered it, as a page does that fills in what comes into view:
 * a pause of the host's after its step is no wait for the frame, which a busy page or machine gives later.
 */
async function settleAt(target, { useBodyScroll, dispatchScroll }) {
  await moveRendered(container());
  let attempts = 0;
  while (dispatchScroll && attempts < MAX_SCROLL_ATTEMPTS) {
    attempts++;
    scrollPageTo(target, useBodyScroll);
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
 * With the window where the page rests, once the containers that the position scrolled are back too, what the viewport
 * shows and no record tells is described as it stands: a page that builds its nodes anew as they are put back, deals
 * its rows to other nodes, or moves them among their siblings, can show an element under a path that the scan saw, or
 * recorded for another, while they were scrolled or at an earlier visit. What is on show is perceived by a live
 * record. Elsewhere a later lookup puts the page back in one move, which may show what a list draws by the way it got
 * there otherwise: only the records that the scan made as it went hold there.
 */
function describeUnrecorded({ discovery, describer, scroll, seenPaths, rows }, settings) {
  // Its hit tests are the check's own: they count in the position's wall time, not among those of its discovery.
  const checked = emptyPhase();
  const found = new Discovery(new Set(), checked, scroll, { anew: true });
  probeViewport(found, settings, checked);
  const described = describer.describedPaths();
  const room = Math.max(0, settings.maxNodes - described.size);
  const recorded = new RecordedPaths();
  const paths = pathsOf(found.candidates);
  const reported = new Set(natives.map(discovery.candidates, ({ scanPath }) => scanPath));
  const shown = [];
  for (let at = 0; at < found.candidates.length && shown.length < room; at++) {
    const hit = found.candidates[at];
    const { element } = hit;
    if (!hit.point || described.has(paths[at])) continue;
    // A node recorded under its path with the window alone scrolled, reading as it does now, is told by that record.
    const now = foundNow(element, scroll, null, rows);
    if (recorded.ownRecordTells(element, paths[at], now.text)) continue;
    if (recorded.tells(paths[at], scroll, () => now)) continue;
    const isRetaken = seenPaths.has(hit.scanPath) || reported.has(hit.scanPath);
    reported.add(hit.scanPath);
    const unrecorded = { ...hit, isRetaken, isUnrecorded: true };
    natives.push(shown, [discovery.candidates.length, unrecorded]);
    natives.push(discovery.candidates, unrecorded);
  }
  describer.describe(shown);
}

/**
 * Describes anew, at a window scroll that an earlier position scanned, what stands now under the paths that it recorded
 * at rest, where that no longer reads as recorded or stands where it stood: a page that moves its nodes among their
 * siblings or gives them other content, as the scan sweeps its containers or looks elsewhere, has given those paths to
 * other items. Each record takes the place of the earlier one. Where the path finds nothing on show now, or this
 * position has recorded it already or has no room left, the earlier record is withdrawn. `givenWay`, as
 * `RecordedPaths.givenWayAt` answers it, names other records to take so; by default those made at this scroll. Answers
 * the {path, discoveryScrollX, discoveryScrollY} of the records withdrawn, for the host to drop.
 */
function describeGivenWay({ discovery, describer, region, scroll, rows }, settings, givenWay = null) {
  const described = describer.describedPaths();
  const room = Math.max(0, settings.maxNodes - described.size);
  const recorded = new RecordedPaths();
  const paths = new ElementPaths();
  const shown = [];
  const withdrawn = [];
  for (const { path, element, scroll: at } of givenWay ?? recorded.givenWayAt(scroll, rows)) {
    const point =
      element && shown.length < room && !described.has(path) && attempt(() => pointWhereShown(element, region), null);
    const scanPath = point && attempt(() => paths.belowBody(element), null);
    if (scanPath) {
      discovery.adopt(element);
      const hit = { element, scanPath, score: -1, point, recipe: null, isRetaken: true, supersedes: at };
      natives.push(shown, [discovery.candidates.length, hit]);
      natives.push(discovery.candidates, hit);
      continue;
    }
    if (recorded.takeSuperseded(path, at)) container().__unifiedCaptureCollector__?.withdraw?.(path);
    natives.push(withdrawn, { path, discoveryScrollX: at.x, discoveryScrollY: at.y });
  }
  describer.describe(shown);
  return withdrawn;
}

/**
 * Hit-tests the viewport, and answers the elements of the page and those that it found to be visible there. `atRest`,
 * when given, takes the boxes of the page as `inViewport` reads them.
 */
function probeViewport(discovery, settings, phase, atRest = null) {
  // Hit testing changes nothing, so one list of elements serves this step and the containers'.
  const probed = timed(phase, "containerCollectMs", () => {
    const elements = pageElements();
    return { elements, visible: inViewport(elements, atRest) };
  });
  const points = timed(phase, "anchorBuildMs", () => anchorPoints(probed.visible, viewportRegion(settings.margin)));
  timed(phase, "anchorHitTestMs", () => discovery.probe(points));
  return probed;
}

async function probeContainers({ elements, visible }, discovery, settings, phase, page, inView) {
  const containers = timed(phase, "containerFilterMs", () => findScrollContainers(visible));
  const scrollers = new Set(natives.map(containers, ({ element }) => element));
  if (containers.length > 0) {
    discovery.noteAtRest(inView, scrollers, elements);
    page.noteOrderAtRest(inView);
  }
  const startedAt = performance.now();
  await scanScrollContainers(containers, discovery, settings, page);
  phase.containerTraversalMs += performance.now() - startedAt;
  return scrollers;
}

/** Whether the snapshot collector holds a record of `path` from an earlier batch. */
const isObserved = (path) => container().__unifiedCaptureCollector__?.hasObserved?.(path) === true;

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
  #recorded = new RecordedPaths();
  /** What was described, by the hit's index. */
  described = [];
  /** The {path, discoveryScrollX, discoveryScrollY} of earlier records taken out for the host to drop. */
  withdrawn = [];
  #reserved = new Set();
  /** The rows of the page that every batch reads, while the page cannot change between them; else each its own. */
  #rows = null;
  /** What the position's sweep put on show of itself, which is not described (a ShownBySweep), or null. */
  #shownBySweep = null;
  /** The hits' indexes of what was described in a container put back where it was found, which changed since. */
  #putBack = [];
  /**
   * [index, recipe] of what was described as found in a scrolled container that has changed since, with the offsets
   * that its record names.
   */
  #inContainers = [];

  constructor(settings, scroll, phase) {
    this.#settings = settings;
    this.#scroll = scroll;
    this.#phase = phase;
  }

  /**
   * `found` is a list of [index, hit]. A hit whose path another record has taken is left out: one of this batch, or
   * one made with the window where it is now, or for what stood where the hit's element stands and read as it does. A
   * page that shifts its elements while a container is scrolled can bring a new one onto a path that an earlier
   * position has reported, and a list that the window virtualises mounts other rows at the paths of those above, as
   * one that a frame's document virtualises does as the scan scrolls that document: a path is taken for one scroll of
   * it. A hit that stands for an earlier record, or that the check of what is on show at rest found unrecorded, takes
   * its path all the same, but from one of its batch. `boxes`, when given, holds the boxes of elements as the page shows
   * them still. Each hit is taken as its record reads it, with the offsets at which its containers stand then.
   */
  describe(found, boxes = null) {
    const entries = natives.filter(
      natives.map(found, ([index, hit]) => [index, asReadNow(hit)]),
      ([, { element }]) => !this.#shownBySweep?.has(element),
    );
    const selectors = new PageSelectors(this.#settings.selectorFunction);
    const records = new ElementRecords(this.#settings, this.#scroll, selectors, boxes);
    const paths = pathsOf(natives.map(entries, ([, hit]) => hit));
    const inBatch = new Set();
    const rows = this.#rows ?? new ContainerRows();
    const isFree = ([, hit, path]) => {
      const frame = frameScrollOf(hit.recipe);
      const taken = takenKeyOf(path, frame);
      if (this.#reserved.has(taken) || inBatch.has(taken)) return false;
      inBatch.add(taken);
      return this.#mayTake(hit, path, frame, rows);
    };
    const free = natives.filter(
      natives.map(entries, (entry, at) => [...entry, paths[at]]),
      isFree,
    );
    timed(this.#phase, "serializeMs", () => {
      for (const [index, hit, path] of free) this.described[index] = records.describe(hit, path);
      const rowOf = ([index, { element, recipe, atRest }]) => ({
        record: this.described[index].record,
        element,
        rowAsFound: (recipe ?? atRest)?.rowText,
      });
      records.addRows(natives.map(free, rowOf));
    });
    for (const [index, hit, path] of free) {
      this.#note(this.described[index], hit, path);
      if (hit.recipe?.isStale && hit.element.isConnected) natives.push(this.#putBack, index);
      if (hit.recipe?.isStale) natives.push(this.#inContainers, [index, hit.recipe]);
    }
    const candidates = natives.map(free, ([index]) => this.described[index].candidate);
    timed(this.#phase, "captureMs", () => capture(candidates, selectors, boxes));
  }

  /**
   * Whether the hit may be recorded under `path`: not where an earlier position recorded its item under another path
   * with its container at the same offsets, since the container deals its nodes by the way it got there.
   */
  #mayTake({ element, recipe, supersedes, isUnrecorded }, path, frame, rows) {
    const found = () => foundNow(element, this.#scroll, recipe, rows);
    if (recipe?.container && this.#recorded.isRecordedElsewhereIn(path, this.#scroll, recipe, found)) return false;
    if (!isObserved(path) || supersedes || isUnrecorded) return true;
    return this.#recorded.mayTake(path, this.#scroll, found, frame);
  }

  /**
   * Notes the record with the scroll and the place that it tells; its candidate may take a path recorded before. A
   * record that stands for an earlier one, of its element or of one that the page has dropped and put it in the place
   * of, says which, for the host to drop that one, and its candidate describes the snapshot's node of the path anew.
   */
  #note({ record, candidate }, { element, scanPath, recipe, supersedes, supersededPath }, path) {
    if (isObserved(path)) candidate.isRetaken = true;
    const box = typeof record.x === "number" ? { x: record.x, y: record.y } : null;
    const isInWindowAlone = !record.discoveryContainerSelector && !record.discoveryFrames;
    const sized = box && isInWindowAlone ? { ...box, width: record.width, height: record.height } : null;
    // An element recorded before under another path, which the page has moved, stands for its own record there, and
    // for what the node that it stands in the place of left under its path now, unless what stands there now took it.
    const isMoved = supersededPath !== undefined && supersededPath !== path;
    const own = supersedes ? this.#recorded.takeRecordAt(supersededPath ?? path, supersedes) : null;
    const replaced =
      (!supersedes || isMoved) && sized && element.isConnected
        ? this.#recorded.takeReplaced(element, path, scanPath, this.#scroll, sized)
        : null;
    const stoodFor = supersedes && !isMoved ? { path, scroll: supersedes } : (own ?? replaced);
    if (own && replaced) this.#withdraw(replaced, path);
    if (stoodFor) {
      const { x, y } = stoodFor.scroll;
      record.supersedes = {
        discoveryScrollX: x,
        discoveryScrollY: y,
        ...(stoodFor.path !== path && { path: stoodFor.path }),
      };
      candidate.standsFor = { path: stoodFor.path, isLeft: stoodFor.isLeft === true };
    }
    const place = placeInDocument(box, this.#scroll, recipe);
    const frame = frameScrollOf(recipe);
    const { rowText } = record;
    const hit = typeof record.hitX === "number" ? { x: record.hitX, y: record.hitY } : undefined;
    this.#recorded.note(path, this.#scroll, record.text, place, element, {
      isInWindowAlone,
      box: sized,
      frame,
      rowText,
      hit,
      within: recipe?.container ? recipe : null,
    });
    if (sized) this.#recorded.noteElement(element, path, this.#scroll, sized, record.text);
  }

  /**
   * Answers the record that `taken` names, taken out, as withdrawn, for the host to drop: a record can stand for one
   * other alone. Its path leaves the snapshot where no record is left of it and no record made now takes it.
   */
  #withdraw(taken, path) {
    const { path: withdrawnPath, scroll, isLeft } = taken;
    if (isLeft && withdrawnPath !== path) container().__unifiedCaptureCollector__?.withdraw?.(withdrawnPath);
    natives.push(this.withdrawn, { path: withdrawnPath, discoveryScrollX: scroll.x, discoveryScrollY: scroll.y });
  }

  /**
   * Once nothing waits or scrolls any more, takes out the records of what was described in a container put back where
   * it was found, whose box the page has resized since while it holds what it held: a list that renders its rows a
   * while after a scroll lets an empty box stand for the rows that it has not rendered yet, and a record of that box as
   * it stood then would name a path that the rows take once rendered. A node that the page has hidden since, or given
   * to another item, as a list that recycles its nodes does at rest, is what it was where it was found, and its record
   * stays. What is on show at rest was read once the page had rendered it, and is not among them; an element taken out
   * that is on show is looked for afterwards, as all that is, and described as it stands.
   */
  dropResized() {
    for (const index of this.#putBack) {
      const described = this.described[index];
      const element = described?.candidate.element;
      if (!element?.isConnected || typeof described.record.width !== "number") continue;
      const { record } = described;
      const box = attempt(() => inScannedViewport(boxOf(element), element.ownerDocument), null);
      if (!box || !hasExtent(box) || isSameSize(box, record)) continue;
      if (attempt(() => elementText(element), null) !== record.text) continue;
      this.#takeOut(index);
    }
    this.#putBack = [];
  }

  /**
   * What is described as found away from where it rests now in a container that has changed since, still described:
   * {scroller, start, offsets}, each offset {recipe, group} with the group's hits' indexes. A container that has not
   * changed holds in each node what it held.
   */
  awayFromRest() {
    const byScroller = new Map();
    for (const [index, recipe] of this.#inContainers) {
      const scroller = recipe.container;
      if (!this.described[index] || !scroller.isConnected) continue;
      if (!byScroller.has(scroller)) {
        const start = { scrollTop: scroller.scrollTop, scrollLeft: scroller.scrollLeft };
        byScroller.set(scroller, { scroller, start, offsets: new Map() });
      }
      const { start, offsets } = byScroller.get(scroller);
      if (isNear(recipe.scrollTop, start.scrollTop) && isNear(recipe.scrollLeft, start.scrollLeft)) continue;
      const key = `${recipe.scrollTop}:${recipe.scrollLeft}`;
      if (!offsets.has(key)) offsets.set(key, { recipe, group: [] });
      natives.push(offsets.get(key).group, index);
    }
    const away = [];
    for (const { scroller, start, offsets } of natives.values(byScroller)) {
      if (offsets.size > 0) natives.push(away, { scroller, start, offsets: [...natives.values(offsets)] });
    }
    return away;
  }

  /**
   * Takes out the record described for the hit of `index` whose node, as the page stands now, holds other content than
   * its record tells, or has been dropped while another item stands under the record's path: what stands under that path
   * then reads otherwise, and the record would join two items. A text cut short is a container's, which changes by
   * design as it scrolls; a node that reads as nothing now tells nothing.
   */
  withdrawIfGivenAway(index) {
    const described = this.described[index];
    if (!described) return;
    const { record, candidate } = described;
    const { element } = candidate;
    const { text } = record;
    if (!text || text.length >= MAX_TEXT_LENGTH) return;
    const underPath = attempt(() => resolveElementPath(record.path), null);
    const standing = underPath && attempt(() => elementText(underPath), null);
    if (standing === text) return;
    if (element.isConnected) {
      const held = attempt(() => elementText(element), null);
      if (!held || held === text) return;
    } else if (!standing) {
      return;
    }
    this.#takeOut(index);
  }

  /**
   * Takes the record described for the hit of `index` out of the position's answer, and its snapshot path out of the
   * capture where no other record holds it.
   */
  #takeOut(index) {
    const { record, candidate } = this.described[index];
    this.described[index] = undefined;
    if (this.#recorded.takeRecordOf(record.path, this.#scroll, candidate.element)) {
      container().__unifiedCaptureCollector__?.withdraw?.(record.path);
    }
  }

  /** The paths of the records described so far. */
  describedPaths() {
    return new Set(natives.map(natives.filter(this.described, Boolean), ({ record }) => record.path));
  }

  /**
   * Has the batches described until the next call read `rows`, a ContainerRows, or each its own where null: only where
   * nothing between them waits or scrolls, so that the page stands as it did.
   */
  shareRows(rows) {
    this.#rows = rows;
  }

  /** Leaves out of every batch described from now on what `shown`, a ShownBySweep, tells the sweep put on show. */
  leaveOut(shown) {
    this.#shownBySweep = shown;
  }

  /** Keeps these paths from the records described until the next call. */
  reserve(paths) {
    this.#reserved = new Set(paths);
  }
}

function standingHits(entries, discovery, region) {
  const likeness = new LikenessAtRest(discovery.candidates, region, discovery);
  const standing = natives.filter(
    natives.map(entries, ([index, hit]) => [index, asItStands(hit, discovery, region, likeness)]),
    ([, hit]) => hit,
  );
  return apartFromShown(standing, region);
}

/**
 * The entries [index, hit] but for those kept as found, of nodes that the page has dropped, whose row went with them
 * unrecorded and that read as an element on show does. The row is the nearest parent, as found, that reads otherwise
 * than the node: one that the page keeps, or that is kept as found with it, tells where the node stood, and it stays.
 * Kept as found with it is found where it was, with the containers at the same offsets and under a path that holds its
 * own: a row kept from another offset of a list that renders its rows by pages may be another row's node there. With
 * nothing of its row left, such a record says nothing that tells it from the live element, whose own record perceives
 * what is on show: a body whose words repeat from card to card, or a "Like", found where another card had taken the
 * path of its own card, would stand for a card on show, and so would a check icon whose row was kept from elsewhere.
 */
function apartFromShown(entries, region) {
  const isKept = ([, hit]) => !hit.element.isConnected;
  const kept = new Map(natives.map(natives.filter(entries, isKept), ([, hit]) => [hit.element, hit]));
  if (kept.size === 0) return entries;
  const shown = new ShownReads(region);
  const isRowLost = (hit) => {
    const { element, recipe, atRest } = hit;
    const text = composedText(element);
    const row = natives.find((recipe ?? atRest)?.ancestors ?? [], (node) => composedText(node) !== text);
    return !!row && !row.isConnected && !isKeptWith(kept.get(row), hit);
  };
  const readsAsShown = ([, hit]) =>
    kept.has(hit.element) && attempt(() => isRowLost(hit) && shown.hasAlike(hit.element), false);
  return natives.filter(entries, (entry) => !readsAsShown(entry));
}

/**
 * Whether `row`, a hit kept as found, was found with `hit`, which it holds: at the same offsets of the same container,
 * or at rest both, and under a path that holds the hit's.
 */
function isKeptWith(row, hit) {
  if (!row) return false;
  const [found, itsOwn] = [row.recipe, hit.recipe];
  const isSameOffsets = found
    ? itsOwn?.container === found.container &&
      itsOwn.scrollTop === found.scrollTop &&
      itsOwn.scrollLeft === found.scrollLeft
    : !itsOwn;
  return isSameOffsets && natives.startsWith(hit.scanPath, `${row.scanPath}>`);
}

/** What the page has put in the place of an element that it showed at rest and has dropped since, showing the same. */
function inItsPlaceAtRest(hit) {
  const { point, atRest } = hit;
  const live = atRest && attempt(() => replacementOf(hit, atRest.ancestors));
  return live && readsAsFound(live, hit) && standsAt(live, point) ? live : null;
}

/** What stands now under the scan path of an element that the page has dropped since, where it shows the same. */
function underItsPath(hit) {
  const live = attempt(() => resolveScanPath(hit.scanPath), null);
  return live && readsAsFound(live, hit) ? live : null;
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
 * place, or, with nothing there, to the one element on show that reads as the dropped node's item read where it was
 * found (`likeness`, a LikenessAtRest): it is dropped when that one has a record of its own, and described as that one
 * stands otherwise. Where none stands for it, it is kept as found, as an item that the page no longer shows. One that
 * no longer stands at the point that found it is described at a point where it stands now. Null when neither is on
 * show, or when a dropped node no longer holds what it held where it was found: the record would join two moments.
 */
function asItStands(hit, discovery, region, likeness) {
  let { element } = hit;
  if (!element.isConnected) {
    const inPlace = inItsPlaceAtRest(hit) ?? underItsPath(hit);
    // With nothing in its place, what was found stays as it was found, but for a node that the page gave other content
    // before it dropped it: that record would join two moments.
    if (!inPlace && !holdsTextAsFound(hit)) return null;
    // A list that builds the node's row anew elsewhere, as one that places its rows by the heights that it has measured
    // since, shows the item in another place.
    const live = inPlace ?? attempt(() => likeness.standInFor(hit), null);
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
  if (!live || discovery.isEmitted(live) || !readsAsFound(live, hit) || !standsAt(live, hit.point)) return null;
  return { ...hit, element: live };
}

/**
 * Describes what was found while the containers were scrolled, and shows it to the snapshot collector. `entries` is a
 * list of [index, hit].
 *
 * Each record is taken in one state of the page, the one in which a lookup before an action finds its element. What
 * was found in a container that is unchanged since is described as the page stands, with the box it had where it was
 * found. A container that has changed since, as a virtual list that hands its rows to other items does, is put back
 * where each element was found in one move from where it rests, as a lookup puts it back, and the element is described
 * there, where it stands then, when it still shows what it showed; else it is dropped. A list that places its rows by
 * the way it got to an offset shows them elsewhere after such a move than after the scan's steps. What it does with its
 * nodes is told first, since telling it may change them for good: a container that, at rest at an offset with its nodes
 * out of the order in which it shows them, moves them among their siblings, or, never moving them, shows in a node found
 * there other content once it is put back there in one move, hands its nodes out by the way it was scrolled, and a
 * lookup finds others there: what it showed elsewhere is dropped, but for the nodes that it kept, holding what they held
 * in their places of then. An element that the page has dropped gives way to the one that the page has put in its place
 * where it was found, which is looked for as an action finds it; it is dropped when the container places its nodes by
 * the way it was scrolled, so that no path would find that one there again. With nothing in its place there, it gives
 * way to what the page has put in its place once the scan is done. An element found outside the container being
 * scrolled is described as the page stands once the scan is done, where it stands then.
 */
async function describeContainerHits(entries, { discovery, describer, region, page, inView }) {
  const hasSwept = page.hasScrolled;
  const standing = (list) => standingHits(list, discovery, region);
  const paths = new ElementPaths();
  const rows = new ContainerRows();
  for (const [, hit] of entries) if (hit.recipe?.isStale && isUnmoved(hit, paths, rows)) hit.recipe.isUnmoved = true;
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
    try {
      // A list that may place its rows by the way it got to an offset is told first, and described once told, since
      // telling it may change it for good.
      const told = [];
      let hasWatchedMoves = false;
      let checksByJump = false;
      for (const offset of offsets) {
        const { recipe, group } = offset;
        if (hasWatchedMoves) {
          natives.push(told, offset);
          continue;
        }
        // Nothing that it still holds would be described, but for what it kept in its place.
        const isLeft = ([, hit]) => hit.element.isConnected && !hit.recipe.isUnmoved;
        if (recipe.isUnsteady && natives.every(group, isLeft)) continue;
        await page.scrollTo(scroller, recipe);
        // A container that leaves its nodes where its scrolling put them, and puts them in order once it has come to
        // rest, hands its nodes out by the way it was scrolled: a lookup that puts it straight back at the offset finds
        // others there, elsewhere among their siblings.
        const elements = natives.map(group, ([, { element }]) => element);
        if (attempt(() => isShownOutOfOrder(elements, scroller), false)) {
          hasWatchedMoves = true;
          if (await page.movesOnceStill(scroller)) discovery.markUnsteady(scroller);
          else checksByJump = true;
          natives.push(told, offset);
          continue;
        }
        describer.describe(natives.filter(keptOf(offset), ([, hit]) => showsAsFound(hit)));
        // A node given to another line there, or a spacer that the list has resized, is not what was found there,
        // though it holds the same at rest.
        const rows = new ContainerRows();
        for (const [, hit] of group) if (isNoLongerFound(hit, rows)) hit.recipe.isUnmoved = false;
        collectDetached(offset, dropped);
      }
      // One that leaves its nodes out of order and never moves them may deal its rows to them by the way it got to an
      // offset: a lookup puts it back there in one move from where it rests, and a node that shows another row then
      // tells such a list.
      for (const { recipe, group } of checksByJump ? told : []) {
        if (!recipe.isUnsteady) await checkByJump(scroller, recipe, start, group, page, discovery);
      }
      await page.scrollTo(scroller, start);
      // Elsewhere the same node in the same place is the same element: what the container kept where it was found,
      // and no step back there described, as a table that attaches only the rows in view detaches it there again, is
      // described with the box it had where it was found.
      if (!hasWatchedMoves) describer.describe(unmovedOf(offsets, describer));
      // Where such a list places a row depends on how it got there too: it is put there as a lookup puts it, in one
      // move from where it rests once it has put its nodes in their places at rest, and brought back a step at a time,
      // which hands its rows back as they were.
      for (const offset of told) {
        const kept = natives.filter(keptOf(offset), ([, { element }]) => element.isConnected);
        const isDropped = ([, { element, recipe }]) => !recipe.isUnmoved && !element.isConnected;
        if (kept.length === 0 && !natives.some(offset.group, isDropped)) continue;
        await page.settle();
        await page.jumpTo(scroller, offset.recipe);
        describer.describe(shownAgainAll(kept, region));
        collectDetached(offset, dropped);
        await page.scrollTo(scroller, start);
      }
      if (dropped.length > 0) {
        placesSteadily = !natives.some(dropped, ({ recipe }) => recipe.isUnsteady) && shownAtRest() === atRest;
        // What the viewport shows at rest keeps its paths, wherever the page has put it since.
        describer.reserve(restingPathsOf(inView));
      }
      for (const { recipe, group } of dropped) {
        // Put there as a lookup puts it, in one move from where it rests: a table that draws a block of its rows by
        // the way it got to an offset shows another row in that place after the scan's steps.
        await page.jumpTo(scroller, recipe);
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

/**
 * What of a group of entries found at one offset of a container may be described: what a container that places its
 * nodes unsteadily still holds in the nodes that it kept, or else all of it.
 */
const keptOf = ({ recipe, group }) => natives.filter(group, ([, hit]) => !recipe.isUnsteady || hit.recipe.isUnmoved);

/**
 * The entries of the groups whose nodes the container kept where they were found, as found there, of those not yet
 * described: a table that attaches only the rows in view has detached them again at their offset.
 */
function unmovedOf(offsets, describer) {
  const unmoved = [];
  for (const { group } of offsets) {
    for (const entry of group) {
      const [index, { element, recipe }] = entry;
      if (!recipe.isUnmoved || describer.described[index] || !element.isConnected) continue;
      recipe.isStale = false;
      natives.push(unmoved, entry);
    }
  }
  return unmoved;
}

/** Notes the entries of the group whose elements the page has dropped, but for those kept where they were found. */
function collectDetached({ recipe, group }, dropped) {
  const detached = natives.filter(group, ([, hit]) => !hit.recipe.isUnmoved && !hit.element.isConnected);
  if (detached.length > 0) natives.push(dropped, { recipe, group: detached });
}

/** The entries [index, hit] as their elements show themselves now, of those that still show what they were found showing. */
function shownAgainAll(entries, region) {
  const rows = new ContainerRows();
  return natives.filter(
    natives.map(entries, ([index, hit]) => [index, shownAgain(hit, region, rows)]),
    ([, hit]) => hit,
  );
}

/**
 * Puts the container back at the offset of `recipe`, where the entries [index, hit] of `group` were found, in one move
 * from `start`, where it rests, as a lookup before an action does, and marks it as placing its nodes by the way it was
 * scrolled when a node found there shows other content. It is left where it rests.
 */
async function checkByJump(scroller, recipe, start, group, page, discovery) {
  await page.scrollTo(scroller, start);
  await page.jumpTo(scroller, recipe);
  const rows = new ContainerRows();
  if (natives.some(group, ([, hit]) => isGivenAway(hit, rows))) discovery.markUnsteady(scroller);
  await page.jumpTo(scroller, start);
}

/**
 * Puts each container that what was described was found in away from where it rests back at each offset named by those
 * records in one move from where it rests, as a lookup before an action puts it, and takes out the records whose node
 * holds another item there, or has been dropped while another item stands under its path: a list that draws the range
 * of its lines around those in view by the way it got to an offset, and gives its lines to the nodes of the range in
 * order, as an editor's gutter does, shows another line under the path of one that a step of the scan found. A node
 * that only moved or changed size, holding what it held, keeps its record. Each container is brought back to where it
 * rests a step at a time, so that a list that hands its rows along as it scrolls hands them back as they were.
 */
async function withdrawGivenAway({ describer, page }) {
  for (const { scroller, start, offsets } of describer.awayFromRest()) {
    try {
      for (const { recipe, group } of offsets) {
        await page.jumpTo(scroller, recipe);
        for (const index of group) describer.withdrawIfGivenAway(index);
        await page.scrollTo(scroller, start);
      }
    } finally {
      const isBack = isNear(scroller.scrollTop, start.scrollTop) && isNear(scroller.scrollLeft, start.scrollLeft);
      if (!isBack) await page.scrollTo(scroller, start);
    }
  }
}

/**
 * Answers the new `records` and `newPaths`, the earlier records `withdrawn` that no longer hold, the position's
 * `phase`, and its `result` as the host reads it.
 */
export async function scanPosition(position, settings, seenPaths) {
  const startedAt = performance.now();
  const phase = emptyPhase();
  const scroll = await settleAt(position, settings);
  phase.settleMs = performance.now() - startedAt;

  // The records name the scroll at which the page stands as it is read, which a page that snaps or clamps its scroll
  // may have taken elsewhere than the one asked for.
  const windowScroll = { x: scroll.actualX, y: scroll.actualY };
  const isRevisit = new RecordedPaths().visit(windowScroll);
  // Where the page rests, to which the scan puts the window back: what shows there at the end is what a user sees.
  const isAtRest = !!settings.windowRest && isAt(windowScroll, settings.windowRest);
  const discovery = new Discovery(seenPaths, phase, windowScroll);
  const describer = new Describer(settings, windowScroll, phase);
  const region = viewportRegion(settings.margin);
  const scanStartedAt = performance.now();
  const atRest = { boxes: new Map(), unboxed: new Set() };
  const probed = probeViewport(discovery, settings, phase, atRest);
  // Found where the page stood of itself: no container's scrolling gives them another point.
  const inView = natives.slice(discovery.candidates, 0, settings.maxNodes);
  discovery.keepFound(inView);
  const page = new ScrolledPage();
  const scrollers = await probeContainers(probed, discovery, settings, phase, page, inView);
  if (page.hasScrolled) describer.leaveOut(new ShownBySweep(atRest.unboxed, [...natives.values(scrollers)]));
  phase.scanMs += performance.now() - scanStartedAt;
  const later = natives.map(natives.slice(discovery.candidates, inView.length, settings.maxNodes), (hit, at) => [
    inView.length + at,
    hit,
  ]);

  const context = { discovery, describer, region, page, inView, scroll: windowScroll, seenPaths };
  const inViewEntries = natives.map(inView, (hit, index) => [index, hit]);
  // What the viewport shows keeps its paths; what a container showed elsewhere gives way.
  if (later.length > 0) {
    describer.reserve(pathsOf(inView));
    await describeContainerHits(later, context);
    describer.reserve([]);
    await timedAsync(phase, "containerTraversalMs", () => withdrawGivenAway(context));
  }
  // A list put back where it rests may sort its nodes a while later: what it shows at rest is read once it has, or
  // once the watch for it is over.
  if (page.hasScrolled) {
    const points = natives.filter(
      natives.map(inView, ({ point }) => point),
      Boolean,
    );
    await timedAsync(phase, "containerTraversalMs", () => page.watchOrderAtRest(points));
  }
  await timedAsync(phase, "containerTraversalMs", () => page.settle());
  // From here on nothing waits or scrolls: the page stands as it is now, and its rows are read once for all that
  // describes it.
  context.rows = new ContainerRows();
  describer.shareRows(context.rows);
  // Where no container was scrolled, the page has had no frame since the viewport was probed: its boxes stand.
  if (page.hasScrolled) describer.describe(standingHits(inViewEntries, discovery, region));
  else describer.describe(inViewEntries, atRest.boxes);
  if (page.rendersLate) describeShownSince(context, settings, phase);
  // What is taken out goes before what is on show is looked for: an element whose record from an offset of its
  // container is taken out, on show here, is described as it stands here.
  describer.dropResized();
  if (page.hasScrolled) describeLeftOut(context, settings);
  const withdrawn = isRevisit ? describeGivenWay(context, settings) : [];
  // What earlier positions recorded at rest in the containers swept here that moved their nodes once back at rest, as
  // a list does that sorts them a while after the last scroll, may have been given to other items: it is described
  // anew as it stands here, or withdrawn, and what such a list shows here under paths that no record tells is described
  // too.
  const moved = page.movedAtRest;
  const sweptSince = moved.length > 0 ? new RecordedPaths().givenWayWithin(windowScroll, moved, context.rows) : [];
  if (sweptSince.length > 0) natives.push(withdrawn, ...describeGivenWay(context, settings, sweptSince));
  if ((isAtRest && page.hasScrolled) || sweptSince.length > 0) describeUnrecorded(context, settings);
  describer.shareRows(null);
  natives.push(withdrawn, ...describer.withdrawn);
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
    withdrawn,
    newPaths: natives.map(
      natives.filter(discovery.candidates, (hit) => !hit.isRetaken),
      (hit) => hit.scanPath,
    ),
    phase,
    result,
  };
}
