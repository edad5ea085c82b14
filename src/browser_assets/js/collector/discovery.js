// Finds the elements of one scan position by hit testing, which sees only what a pointer could reach.

import { natives } from "../common/natives.js";
import { container, elementsAtPoint, flatParentOf, isShownWithin, shadowRootOf } from "../common/container.js";
import {
  XHTML_NAMESPACE,
  attempt,
  boxHolds,
  boxOf,
  cached,
  frameContentMapOf,
  frameDocumentOf,
  inScannedViewport,
  isWithin,
  scrollAxesOf,
  styleOf,
  tagOf,
  unmapPoint,
} from "../common/dom.js";
import { ElementPaths } from "../common/element_path.js";
import { Rows } from "../common/row_text.js";
import { composedText } from "../common/text.js";
import {
  MAX_NESTING,
  inViewport,
  isNamedControl,
  pageElements,
  pointsOnElement,
  subtreeElements,
  takesInput,
} from "./anchor_points.js";
import { RecordedPaths, foundNow, frameScrollOf, takenKeyOf } from "./recorded_paths.js";
import { SemanticHints } from "./semantic_hints.js";

const RECIPE_TEXT_LENGTH = 200;
const RECIPE_ANCESTORS = 40;
/**
 * How well a point stands for an element: one made for it, then one where no control that it holds takes the press (a
 * row's point on its own text rather than on the field or the button in it), then one where nothing else stands.
 */
const OWN_POINT_SCORE = 4;
const CLEAR_OF_INNER_CONTROLS_SCORE = 2;
const DEEPEST_HIT_SCORE = 1;
const OWN_CLEAR_POINT_SCORE = OWN_POINT_SCORE + CLEAR_OF_INNER_CONTROLS_SCORE;
/** These have inner parts that can take the pointer whatever the element's own style says. */
const COMPOSITE_TAGS = natives.split("input select textarea option button video audio details summary dialog", " ");
const PSEUDO_ELEMENTS = ["::before", "::after", "::first-letter", "::first-line", "::marker"];

/** The elements under a point of `owner`, outermost first, down through shadow roots and same-origin frames. */
function elementsAt(owner, x, y, depth = 0) {
  const chain = elementsAtPoint(owner, x, y);
  const [first] = chain;
  if (!first || (depth > 0 && (first === owner.documentElement || first === owner.body))) return [];

  const frameDocument = depth < MAX_NESTING ? frameDocumentOf(natives.at(chain, -1)) : null;
  if (!frameDocument) return chain;
  const frame = natives.at(chain, -1);
  // A frame whose map cannot be told shows no element at a point of its own that this one could be taken to.
  const map = boxHolds(boxOf(frame), { x, y }) && frameContentMapOf(frame);
  const inFrame = map && unmapPoint(map, { x, y });
  return inFrame ? [...chain, ...elementsAt(frameDocument, inFrame.x, inFrame.y, depth + 1)] : chain;
}

/**
 * What stands deepest at the point of the viewport, down through shadow roots and same-origin frames; null where
 * nothing does, or where the hit test fails.
 */
export function deepestAt({ x, y }) {
  const chain = attempt(() => elementsAt(document, x, y), []);
  return natives.at(chain, -1) ?? null;
}

/** Whether what stands at the point of the viewport is the element, or is shown within it. */
export function standsAt(element, point) {
  const deepest = deepestAt(point);
  return Boolean(deepest) && attempt(() => isShownWithin(deepest, element), false);
}

/**
 * What an element holds, as the composed tree shows it: a cell whose content a slot shows holds that content, and a
 * list that hands the content to another cell has changed the cell.
 */
const heldText = (element) => natives.slice(composedText(element), 0, RECIPE_TEXT_LENGTH);

/**
 * The rows of the controls in each scroll container, as the page stands now: alike controls are told apart within the
 * container that shows them.
 */
export class ContainerRows {
  #rows = new Map();
  #page = null;

  of(scroller) {
    return cached(this.#rows, scroller, () => new Rows({ scope: scroller }));
  }

  /** The rows of the controls of the whole page, as their records tell them: a field is named by its label too. */
  ofPage() {
    if (this.#page === null) {
      const hints = new SemanticHints();
      this.#page = new Rows({ labelOf: (field) => hints.labelOf(field) });
    }
    return this.#page;
  }
}

/**
 * The text of the row of a control that reads as others in the container do, as an "Open" in every row of a list;
 * undefined for one that its own text tells apart, and for what is no control, which its text names.
 */
function alikeRowTextOf(element, scroller, rows) {
  if (!attempt(() => isNamedControl(element), false)) return undefined;
  const ofScroller = rows.of(scroller);
  return attempt(() => (ofScroller.hasAlike(element) ? ofScroller.textOf(element) : undefined));
}

/**
 * Whether the element holds what a hit found its node holding (`found`, a recipe or what was noted at rest): its text,
 * and for a control that reads as others do, what its row read in `found.container`. A list that hands its nodes to
 * other items moves such a control to another row with its text intact.
 */
function holdsAsFound(element, found, rows) {
  if (attempt(() => heldText(element)) !== found.text) return false;
  return found.rowText === undefined || alikeRowTextOf(element, found.container, rows) === found.rowText;
}

/**
 * Whether `element` shows what the hit's node showed where it was found: its tag, its text and, for a control that
 * reads as others do, its row. What stands at a dropped node's point, under its path or in its place in a container
 * put back is held to this: a list that gives a place, or a path, to another item puts there an element of the same
 * tag that shows that item. An element built anew elsewhere is held to more (`LikenessAtRest`): the tags and texts of
 * it and of each dropped parent, with twins told by their rows.
 */
export function readsAsFound(element, hit, rows = new ContainerRows()) {
  const found = hit.recipe ?? hit.atRest;
  if (!found || !element?.isConnected || tagOf(element) !== tagOf(hit.element)) return false;
  return attempt(() => holdsAsFound(element, found, rows), false);
}

/** Whether a hit found in a container that is back where it was found still shows there what it showed then. */
export const showsAsFound = ({ element, point, recipe }, rows = new ContainerRows()) =>
  element.isConnected && holdsAsFound(element, recipe, rows) && standsAt(element, point);

/**
 * The hit as its element shows itself once its container is back where it was found: holding what it held then, at
 * the point that found it, or else at a point of `region` where it stands now, as a list shows it that places its rows
 * by the way it got to an offset. Null when it holds other content, or stands nowhere.
 */
export function shownAgain(hit, region, rows) {
  const { element, point, recipe } = hit;
  if (!element.isConnected || !holdsAsFound(element, recipe, rows)) return null;
  if (standsAt(element, point)) return hit;
  const shown = pointWhereShown(element, region);
  return shown && { ...hit, point: shown, isAdrift: true };
}

/**
 * Whether the container, back where the hit was found, has given the hit's node to another item: the node is there,
 * and holds other content than it held then.
 */
export function isGivenAway({ element, recipe }, rows) {
  if (!element.isConnected || !natives.trim(attempt(() => heldText(element), "") ?? "")) return false;
  return !holdsAsFound(element, recipe, rows);
}

/** Whether the hit's node holds the text that it held where it was found, also once the page has dropped it. */
export const holdsTextAsFound = ({ element, recipe }) => !recipe || attempt(() => heldText(element)) === recipe.text;

/**
 * Whether a node that its container, back where the hit was found, no longer shows as found has lost what told it for
 * the element found: it holds other content, as one given to another item, or none, as a spacer that only its place,
 * changed since, told.
 */
export function isNoLongerFound(hit, rows) {
  if (!hit.element.isConnected || showsAsFound(hit, rows)) return false;
  return isGivenAway(hit, rows) || !natives.trim(attempt(() => heldText(hit.element), "") ?? "");
}

/**
 * Whether a hit found in a container that has changed since is still the node it was, holding what it held, where it
 * was in the document when it was found: the same node in the same place is the same element, as the rows of a list
 * that only assigns them to other slots are. Its place is the one where its box was taken, which a list that attaches
 * only the rows in view may have moved it from since it was first met.
 */
export function isUnmoved({ element, recipe }, paths, rows) {
  return (
    element.isConnected &&
    holdsAsFound(element, recipe, rows) &&
    attempt(() => paths.belowBody(element)) === recipe.path
  );
}

/**
 * The element that the page has put in the place of the hit's, which it has dropped since, as a list that builds its
 * rows anew at each scroll does: what stands at the point that found it, as deep below the nearest of its `ancestors`
 * of then that the page has kept, and of its tag. Null when nothing stands there.
 */
export function replacementOf({ element, point }, ancestors) {
  const depth = natives.findIndex(ancestors, (node) => node.isConnected);
  if (depth < 0) return null;
  const kept = ancestors[depth];
  // From what stands deepest at the point up to the kept ancestor, which the element's place is `depth` levels below.
  const line = [];
  let node = natives.at(elementsAt(document, point.x, point.y), -1);
  for (; node && node !== kept; node = flatParentOf(node)) natives.push(line, node);
  const placed = node && natives.at(line, -1 - depth);
  return placed && tagOf(placed) === tagOf(element) ? placed : null;
}

/**
 * What tells the item of an element found at rest: the tag and held text of the element and of each of its parents
 * below the nearest of `scrollers` (a Set) that holds it, nearest first; null where none does. `read` reads a node, once
 * for all the hits that share it.
 */
function itemReadsOf(element, ancestors, scrollers, read) {
  const top = natives.findIndex(ancestors, (node) => scrollers.has(node));
  return top < 0 ? null : natives.map(natives.slice([element, ...ancestors], 0, top + 1), read);
}

/**
 * A reader of nodes' tags and texts, each read once: valid while the page is unchanged. A text is read whole: rows that
 * begin alike may differ at their end only.
 */
function itemReader() {
  const reads = new Map();
  return (node) => cached(reads, node, () => ({ tag: tagOf(node), text: composedText(node) }));
}

/**
 * What a hit held where it was found, as far as an element's text is compared: its tag and held text, and for a control
 * that reads as others of its list do, its row's text, which tells it from theirs.
 */
function foundKeyOf({ element, recipe, atRest }) {
  const found = recipe ?? atRest;
  if (found?.text === undefined) return null;
  return natives.join([tagOf(element), found.text, found.rowText ?? ""], "\n");
}

/** Whether `other` is another hit than `hit`, neither holding the other's element nor held by it where found. */
const isApartFrom = (hit, other) =>
  other !== hit &&
  !natives.includes(hit.atRest.ancestors, other.element) &&
  !attempt(() => hit.element.contains(other.element), false);

/**
 * The live elements that stand for hits found at rest whose nodes the page has dropped since and built anew elsewhere,
 * as a list does that makes each row anew when it comes back into range and places it by the heights that it has
 * measured since. What tells a dropped node's item is what was read where it was found (`atRest.reads`): its tag and
 * held text, and those of its parents up to the nearest of them that the page has kept. The one element below that kept
 * parent, as deep as the node was, that reads so now, and that the page has built since, stands for it, where it is on
 * show in `region`. None stands for it:
 * - where another element that the page had before the sweep was found in this scan reading as the node did, as alike
 *   rows and a twin of the row out of view do: alike texts tell nothing alone;
 * - where the kept parent is part of the item, holding nothing else found at rest, or holds something found at rest
 *   that reads otherwise now: the page may have given it to another item;
 * - where more than one element answers, or the one that answers stands for another record already.
 * The search is bounded by the kept parent's subtree, which each LikenessAtRest lists once for all the hits below it.
 */
export class LikenessAtRest {
  #region;
  #discovery;
  #hits;
  /** The hits by `foundKeyOf`, made when first needed: most positions drop no node. */
  #byFound = null;
  #below = new Map();
  #heldAtRest = new Map();
  #read = itemReader();

  /** `hits` are those found in this scan, at rest and in the sweep; `discovery` tells what the page has built since. */
  constructor(hits, region, discovery) {
    this.#region = region;
    this.#discovery = discovery;
    this.#hits = hits;
  }

  /** The live element that stands for the hit, whose node the page has dropped, or null. */
  standInFor(hit) {
    const { ancestors, reads } = hit.atRest ?? {};
    if (!reads || !natives.trim(reads[0].text)) return null;
    const depth = natives.findIndex(ancestors, (node) => node.isConnected);
    if (depth < 0 || depth >= reads.length) return null;
    const kept = ancestors[depth];
    if (!this.#holdsOthersAsFound(hit, kept)) return null;
    const line = natives.slice(reads, 0, depth + 1);
    const answering = natives.filter(this.#elementsBelow(kept, line[0].tag), (element) =>
      this.#readsNowAs(element, kept, line),
    );
    if (answering.length !== 1) return null;
    const [live] = answering;
    if (!this.#discovery.isBuiltSinceRest(live) || this.#hasTwin(hit, live)) return null;
    if (this.#discovery.standsForAnother(live) || !pointWhereShown(live, this.#region)) return null;
    return live;
  }

  /** Whether an element that the page had before the sweep, other than the hit's own and `live`, read as the hit did. */
  #hasTwin(hit, live) {
    if (this.#byFound === null) {
      this.#byFound = new Map();
      for (const found of this.#hits) {
        const key = foundKeyOf(found);
        if (key !== null)
          natives.push(
            cached(this.#byFound, key, () => []),
            found,
          );
      }
    }
    const isTwin = (other) =>
      other.element !== live && isApartFrom(hit, other) && !this.#discovery.isBuiltSinceRest(other.element);
    return natives.some(this.#byFound.get(foundKeyOf(hit)) ?? [], isTwin);
  }

  /**
   * Whether `kept` held at rest something found there besides the hit and what holds it or is held by it, and all of
   * what it held found at rest that the page still shows holds what it held: a list, not a row that the page may have
   * given to another item. What lies between the hit and `kept` has been dropped, and tells nothing.
   */
  #holdsOthersAsFound(hit, kept) {
    const { held, readAsFound } = cached(this.#heldAtRest, kept, () => {
      const found = natives.filter(this.#hits, ({ atRest }) => atRest && natives.includes(atRest.ancestors, kept));
      const holdsItsText = ({ element, atRest }) =>
        !element.isConnected || attempt(() => heldText(element), null) === atRest.text;
      return { held: found, readAsFound: natives.every(found, holdsItsText) };
    });
    return readAsFound && natives.some(held, (other) => isApartFrom(hit, other));
  }

  /** The elements of `tag` below `kept`. */
  #elementsBelow(kept, tag) {
    const byTag = cached(this.#below, kept, () => {
      const tags = new Map();
      const elements = subtreeElements(kept);
      for (let index = 1; index < elements.length; index++) {
        const element = elements[index];
        natives.push(
          cached(tags, tagOf(element), () => []),
          element,
        );
      }
      return tags;
    });
    return byTag.get(tag) ?? [];
  }

  /** Whether the element reads as `line` does now, and its parent `line.length` levels up is `kept`. */
  #readsNowAs(element, kept, line) {
    let node = element;
    for (const { tag } of line) {
      if (!node || tagOf(node) !== tag) return false;
      node = flatParentOf(node);
    }
    if (node !== kept) return false;
    node = element;
    for (const { text } of line) {
      if (attempt(() => this.#read(node).text, null) !== text) return false;
      node = flatParentOf(node);
    }
    return true;
  }
}

/**
 * What the page shows in a region as it stands, read by tag and held text: a record of a node that the page has dropped,
 * kept as it was found, would read as an element on show that holds what the node held, and nothing would tell which of
 * them it stands for. The page's elements in view are listed once, when first asked, and each text is read once.
 */
export class ShownReads {
  #region;
  #byTag = null;
  #read = itemReader();
  #shown = new Map();

  constructor(region) {
    this.#region = region;
  }

  /** Whether an element on show other than `element`, a node that the page has dropped, holds what it holds. */
  hasAlike(element) {
    const tag = tagOf(element);
    const text = heldText(element);
    if (this.#byTag === null) {
      this.#byTag = new Map();
      for (const { element: shown } of inViewport(pageElements()))
        natives.push(
          cached(this.#byTag, tagOf(shown), () => []),
          shown,
        );
    }
    const readsSo = (shown) =>
      shown !== element &&
      natives.slice(this.#read(shown).text, 0, RECIPE_TEXT_LENGTH) === text &&
      cached(this.#shown, shown, () => !!pointWhereShown(shown, this.#region));
    return natives.some(this.#byTag.get(tag) ?? [], (shown) => attempt(() => readsSo(shown), false));
  }
}

/** Whether a control that the element holds stands at the point, where the press would be that control's. */
function holdsControlAt(element, point) {
  // Climbed as the page shows it: a list that takes its content out of hit testing while scrolled leaves the chain
  // under the point without the rows around what still takes the pointer.
  for (let node = deepestAt(point); node && node !== element; node = flatParentOf(node)) {
    if (isControlAt(node)) return true;
  }
  return false;
}

/**
 * A point of the region at which the element stands now, or null. A control is given one where the press is its own
 * where it has one: a focusable row's on its text rather than in the field across its middle.
 */
export function pointWhereShown(element, region) {
  const points = pointsOnElement(element, region);
  const first = natives.find(points, (point) => standsAt(element, point)) ?? null;
  if (!first || !isControlAt(element) || !holdsControlAt(element, first)) return first;
  const isClear = (point) => standsAt(element, point) && !holdsControlAt(element, point);
  return natives.find(points, isClear) ?? first;
}

function takesPointer({ display, visibility, pointerEvents }) {
  return display !== "none" && visibility !== "hidden" && visibility !== "collapse" && pointerEvents !== "none";
}

/** Whether no point at all can hit the element. */
function isPointerIneligible(element) {
  if (element.namespaceURI !== XHTML_NAMESPACE || natives.includes(COMPOSITE_TAGS, tagOf(element))) return false;
  const { pointerEvents, display } = styleOf(element);
  if (pointerEvents !== "none" || display === "list-item" || shadowRootOf(element)) return false;
  return !natives.some(PSEUDO_ELEMENTS, (name) => takesPointer(styleOf(element, name)));
}

/** The element's parents in the flat tree, up to `top` when that is one of them. */
function ancestorsOf(element, top = null) {
  const ancestors = [];
  for (let node = flatParentOf(element); node && ancestors.length < RECIPE_ANCESTORS; node = flatParentOf(node)) {
    natives.push(ancestors, node);
    if (node === top) break;
  }
  return ancestors;
}

/**
 * How to bring an element back into view, and what it was like, should its container recycle it meanwhile: with its
 * place in the document then, which may differ from the one it had where it was first met. `rest` is the offset at
 * which the container stood before it was scrolled; `rows`, a ContainerRows and `paths`, an ElementPaths of the page as
 * it stands.
 */
function recipeFor(element, scroller, rest, { rows, paths, around }) {
  const { scrollTop, scrollLeft } = scroller;
  if (element === scroller || !isShownWithin(element, scroller)) return null;
  const ancestors = ancestorsOf(element, scroller);
  const text = heldText(element);
  const rowText = alikeRowTextOf(element, scroller, rows);
  const rect = boxOf(element);
  // The element's frame, if it lies in one, may be in the container and move with it.
  const viewportRect = inScannedViewport(rect, element.ownerDocument);
  const path = paths.belowBody(element);
  return {
    container: scroller,
    scrollTop,
    scrollLeft,
    rest,
    around,
    rect,
    viewportRect,
    text,
    rowText,
    ancestors,
    path,
  };
}

/**
 * Whether the pointer over what the element holds reaches the element itself: a control takes the press there, and a
 * container that scrolls its content takes the wheel over all of it.
 */
const takesPointerOverContent = (element) =>
  (takesInput(element) || scrollAxesOf(element) !== null) && takesPointer(styleOf(element));

/**
 * A point made for a control that lands on something the control holds is on the control too: the pointer there
 * reaches it. Without this, a control that its content covers whole (a handle filled by its touch area, a link by its
 * image, a scroller by its rows) would be found only when a sample point happened to fall on its own edge. Only an
 * element that takes input and the pointer itself is found this way: a plain wrapper, or one hidden under a visible
 * child, is not reached there. The source takes its place in the chain, outside what it holds.
 */
function withSource(chain, source) {
  if (!source || chain.length === 0 || natives.includes(chain, source)) return chain;
  if (!attempt(() => takesPointerOverContent(source), false)) return chain;
  const inside = natives.findIndex(chain, (element) => attempt(() => isWithin(element, source), false));
  return inside < 0 ? chain : [...natives.slice(chain, 0, inside), source, ...natives.slice(chain, inside)];
}

const isControlAt = (element) => attempt(() => takesInput(element), false);

/** For each element of a chain under a point, outermost first, whether a control that it holds stands there too. */
function innerControlsAt(chain) {
  const flags = natives.map(chain, () => false);
  for (let index = chain.length - 2; index >= 0; index--) {
    flags[index] = flags[index + 1] || isControlAt(chain[index + 1]);
  }
  return flags;
}

/** The container that a pass scrolls with its offsets, as a recipe gives them, or null. */
const offsetsOf = ({ scroller, rest }) =>
  scroller && rest
    ? { container: scroller, scrollTop: scroller.scrollTop, scrollLeft: scroller.scrollLeft, rest }
    : null;

export class Discovery {
  /**
   * {element, scanPath, point, recipe, isRetaken} of each element whose scan path is new, or, with `isRetaken`, whose
   * path an earlier position recorded for another element, in order of finding.
   */
  candidates = [];

  #seenPaths;
  #phase;
  #scroll;
  #recorded = new RecordedPaths();
  #emitted = (container().__v2EmittedNodes__ ??= new WeakSet());
  #hits = new Map();
  #standIns = new WeakSet();
  /** The elements of the page where its state at rest was noted, before its containers were scrolled, and as a set. */
  #elementsAtRest = null;
  #hadAtRest = null;
  #takenPaths = new Set();
  /** Elements recorded before that this position has found unchanged, or not to be recorded again. */
  #unchanged = new Set();
  /** Shadow host to the first of its own points that went through to its content. */
  #pointsIntoShadow = new Map();

  #isAnew;

  /**
   * Counts its work in `phase`; `scroll` is the window's at the position. With `anew`, an element that the scan
   * reported before is a candidate again; the paths of `seenPaths` are still left out.
   */
  constructor(seenPaths, phase, scroll, { anew = false } = {}) {
    this.#seenPaths = seenPaths;
    this.#phase = phase;
    this.#scroll = scroll;
    this.#isAnew = anew;
  }

  /**
   * Hit-tests the points, skipping those of an element that is settled. `scroller` is the container being scrolled,
   * `rest` its {scrollTop, scrollLeft} before it was, and `around` the containers that were moved to show the frame
   * whose document it is, each {container, scrollTop, scrollLeft, rest}, nearest first.
   */
  probe(points, scroller = null, rest = null, around = []) {
    const pass = { scroller, rest, around, paths: new ElementPaths(), rows: new ContainerRows() };
    const settled = new Set();
    this.#phase.anchorInputCount += points.length;
    for (const point of points) {
      if (settled.has(point.source)) {
        this.#phase.anchorSkippedCount++;
        continue;
      }
      const chain = this.#hitTest(point, pass);
      if (point.source) this.#noteRecordedSource(point, chain, pass);
      if (point.source && this.#isSettled(point.source, chain)) settled.add(point.source);
    }
  }

  /**
   * A point made for an element that an earlier position recorded finds it again where what stands there is shown
   * within it, as the rows of a block are: a block whose box has changed since is recorded again there.
   */
  #noteRecordedSource(point, chain, pass) {
    const { source } = point;
    if (!this.#emitted.has(source) || this.#hits.has(source) || natives.includes(chain, source)) return;
    const deepest = natives.at(chain, -1);
    if (deepest && attempt(() => isShownWithin(deepest, source), false)) {
      const isOnInnerControl = natives.some(
        chain,
        (element) => attempt(() => element !== source && isWithin(element, source), false) && isControlAt(element),
      );
      attempt(() => this.#note(source, point, deepest, pass, isOnInnerControl));
    }
  }

  /** Keeps the hits as they are now: they have been described. */
  keepFound(hits) {
    for (const hit of hits) hit.isKept = true;
  }

  /**
   * Notes the parents of the hits and what they hold, as the page shows them at rest before its containers are
   * scrolled: a page that drops them meanwhile may put others in their places, and what it drops it may empty. Below
   * one of `scrollers` (a Set of the containers to be scrolled) what tells each hit's item is read too, as a list that
   * builds a dropped row anew elsewhere shows it (see LikenessAtRest). `elements` are those of the page as it stands.
   */
  noteAtRest(hits, scrollers, elements) {
    const read = itemReader();
    const rows = new ContainerRows();
    for (const hit of hits) {
      hit.atRest = attempt(() => {
        const ancestors = ancestorsOf(hit.element);
        const reads = attempt(() => itemReadsOf(hit.element, ancestors, scrollers, read), null);
        // The element's own read is its whole text, of which the held text is the start.
        const text = reads ? natives.slice(reads[0].text, 0, RECIPE_TEXT_LENGTH) : heldText(hit.element);
        // A control that reads as others of its list do is told apart by its row, as one found in the sweep is.
        const scroller = natives.find(ancestors, (node) => scrollers.has(node)) ?? null;
        const rowText = scroller ? alikeRowTextOf(hit.element, scroller, rows) : undefined;
        return { ancestors, text, reads, container: scroller, rowText };
      });
    }
    // Made a set only where a dropped node is looked for: the list is of the page as it stood then.
    this.#elementsAtRest = elements;
    this.#hadAtRest = null;
  }

  /**
   * Whether the element was not among the page's elements where its state at rest was noted: built since, or kept
   * out of the page then. One that the page had then, wherever it has put it since, is no element built anew.
   */
  isBuiltSinceRest(element) {
    if (this.#elementsAtRest === null) return false;
    if (this.#hadAtRest === null) {
      this.#hadAtRest = new WeakSet();
      natives.forEach(this.#elementsAtRest, (had) => this.#hadAtRest.add(had));
    }
    return !this.#hadAtRest.has(element);
  }

  /** Whether the element has been reported in this scan, or is about to be. */
  isEmitted(element) {
    return this.#emitted.has(element);
  }

  /** Takes the element as reported in this scan, in place of one that the page has dropped. */
  adopt(element) {
    this.#emitted.add(element);
    this.#standIns.add(element);
  }

  /** Whether the element stands, in this scan, for one that the page has dropped or for an earlier record. */
  standsForAnother(element) {
    return this.#standIns.has(element);
  }

  /** Marks what was found in `scroller` as found in a state of it that is gone, since the container has changed. */
  markStale(scroller) {
    for (const { recipe } of this.candidates) if (recipe?.container === scroller) recipe.isStale = true;
  }

  /** Marks what was found in `scroller` as found where no path finds it again, since it places its nodes unsteadily. */
  markUnsteady(scroller) {
    for (const { recipe } of this.candidates) if (recipe?.container === scroller) recipe.isUnsteady = true;
  }

  /** Hit-tests every point. */
  probeAll(points, scroller, rest, around = []) {
    const pass = { scroller, rest, around, paths: new ElementPaths(), rows: new ContainerRows() };
    for (const point of points) this.#hitTest(point, pass);
  }

  /**
   * A control's own point that lands on a control it holds (a focusable row's on the field across its middle) leaves
   * it unsettled, so that its other points can find it where the press is its own. An element reported before needs
   * no more points, unless this probe looks anew: there a point that misses it, as its centre does on a row cut by
   * its scroller's edge, leaves its other points to find it.
   */
  #isSettled(source, chain) {
    if (natives.includes(chain, source)) {
      return !(this.#hits.get(source)?.score < OWN_CLEAR_POINT_SCORE && isControlAt(source));
    }
    if (this.#emitted.has(source) && !this.#isAnew && !(this.#hits.has(source) && shadowRootOf(source))) return true;
    if (!attempt(() => isPointerIneligible(source))) return false;
    this.#phase.pointerIneligibleFallbackStopCount++;
    return true;
  }

  #hitTest(point, pass) {
    this.#phase.hitTestCallCount++;
    const chain = withSource(
      attempt(() => elementsAt(document, point.x, point.y), []),
      point.source,
    );
    const deepest = natives.at(chain, -1);
    const onInnerControl = innerControlsAt(chain);
    natives.forEach(chain, (element, index) =>
      attempt(() => this.#note(element, point, deepest, pass, onInnerControl[index])),
    );
    return chain;
  }

  #note(element, point, deepest, pass, isOnInnerControl = false) {
    const { scroller, rest } = pass;
    const isOwnPoint = point.source === element;
    if (isOwnPoint && shadowRootOf(element)) {
      if (deepest !== element && !this.#pointsIntoShadow.has(element)) {
        this.#pointsIntoShadow.set(element, { point, deepest });
      }
      ({ point, deepest } = this.#pointsIntoShadow.get(element) ?? { point, deepest });
    }

    const score =
      (isOwnPoint ? OWN_POINT_SCORE : 0) +
      (isOnInnerControl ? 0 : CLEAR_OF_INNER_CONTROLS_SCORE) +
      (deepest === element ? DEEPEST_HIT_SCORE : 0);
    const hit = this.#hits.get(element) ?? this.#admit(element, pass);
    if (hit && !hit.isKept && score > hit.score)
      Object.assign(hit, { score, point, recipe: scroller && recipeFor(element, scroller, rest, pass) });
  }

  /**
   * An element at a path that an earlier position found is new where that position recorded another element there:
   * each position records what stands where the window is then, and each scroll of a frame's document what stands
   * where that document is then.
   */
  #admit(element, pass) {
    const { paths } = pass;
    if (this.#emitted.has(element) && !this.#isAnew) return this.#readmit(element, pass);
    const scanPath = paths.belowBody(element);
    if (!scanPath) return null;
    this.#emitted.add(element);
    const offsets = offsetsOf(pass);
    const frame = frameScrollOf(offsets);
    const taken = takenKeyOf(scanPath, frame);
    if (this.#takenPaths.has(taken)) return null;

    const found = () => foundNow(element, this.#scroll, offsets, pass.rows);
    const isRetaken =
      this.#seenPaths.has(scanPath) && this.#recorded.mayTake(paths.of(element), this.#scroll, found, frame);
    const hit = { element, scanPath, score: -1, point: null, recipe: null, isRetaken };
    this.#takenPaths.add(taken);
    this.#hits.set(element, hit);
    if (isRetaken || !this.#seenPaths.has(scanPath)) natives.push(this.candidates, hit);
    return hit;
  }

  /**
   * An element that an earlier position recorded, with the window alone scrolled, is recorded again where it stands
   * now with another box, in place of that record: what the scan found then is no longer so. It is recorded under the
   * path that finds it now: a list that takes a new item at its head keeps its rows' nodes, each one place further
   * down, and the earlier record's path finds the row above's node.
   */
  #readmit(element, { paths, scroller }) {
    if (scroller || this.#unchanged.has(element)) return null;
    this.#unchanged.add(element);
    const box = attempt(() => inScannedViewport(boxOf(element), element.ownerDocument), null);
    const changed = this.#recorded.changedSince(element, this.#scroll, box);
    if (!changed) return null;
    const scanPath = paths.belowBody(element);
    if (!scanPath || this.#takenPaths.has(scanPath)) return null;
    const supersedes = changed.scroll;
    const hit = {
      element,
      scanPath,
      score: -1,
      point: null,
      recipe: null,
      isRetaken: true,
      supersedes,
      supersededPath: changed.path,
    };
    this.#takenPaths.add(scanPath);
    this.#hits.set(element, hit);
    natives.push(this.candidates, hit);
    return hit;
  }
}
