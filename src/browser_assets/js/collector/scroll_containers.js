// Scrolls each visible scroll container through its range to probe what it hides, and puts it back.
//
// What a container shows at an offset is read only once the page has had its next frame there, and has answered it:
// most lists render a scroll in the frame after it, or fill in what it brought into view once they are told of that
// frame, and what they show before is what they showed at the offset before.

import { natives } from "../common/natives.js";
import { container, containerOf, isShownWithin, scrollersAround } from "../common/container.js";
import { composedContains } from "../common/composed_tree.js";
import {
  attempt,
  boxOf,
  changedRecords,
  childrenOf,
  frameDocumentOf,
  frameScrolledBy,
  hasExtent,
  inScannedViewport,
  isElement,
  isWithin,
  parentInDocumentOf,
  scrollAxesOf,
  styleOf,
  viewportBoxOf,
} from "../common/dom.js";
import { listenerChangesSince, listenerGeneration, listensToScrolling } from "../common/listeners.js";
import { focusOpenedByInput } from "../common/press_focus.js";
import { nextTask, renderedFrame, scrollOffsets, tellScrolled } from "../common/scrolling.js";
import { composedText } from "../common/text.js";
import { ChangeRecorder, TreeObserver } from "../common/tree_watch.js";
import { anchorPoints, inViewport, pageElements, subtreeElements } from "./anchor_points.js";
import { deepestAt } from "./discovery.js";
import { FlatPlaces } from "./flat_places.js";
import { ACTIONABILITY_MUTATIONS } from "./scan_state.js";

const MIN_SIZE_PX = 20;
const MIN_OVERFLOW_PX = 10;
const REGION_INSET_PX = 2;
const STEP_SHARE = 0.8;
const CAPACITY_GROWTH = 1.75;
/** Moves after which a container whose page has changed nothing in their frames is read at once. */
const QUIET_MOVES = 2;
/** A page that renders a scroll on later frames, as most virtual lists do, has this many to finish. */
const MAX_RENDER_FRAMES = 3;
const CONTENT_MUTATIONS = {
  childList: true,
  subtree: true,
  attributes: true,
  attributeOldValue: true,
  characterData: true,
  characterDataOldValue: true,
};
/**
 * A page that renders late is done once it has not changed for this long: longer than the half second that lists
 * commonly wait after the last scroll before they put their rows back in order.
 */
const LATE_RENDER_QUIET_MS = 650;
/** How long a page is watched, once its containers are back, for a change that tells that it renders late. */
const LATE_RENDER_WATCH_MS = 150;
const LATE_RENDER_MAX_MS = 2000;
const LATE_RENDER_POLL_MS = 50;
/**
 * How long a container put back at rest is given to let the pointer reach its content again, as a list does that
 * takes its content out of hit testing while it is scrolled and puts it back a while after the last scroll.
 */
const POINTER_RETURN_MAX_MS = 1000;
/**
 * How long a container that has come to rest is watched for nodes that the page moves among their siblings: twice the
 * half second that lists commonly wait after the last scroll, so that a busy page is given time too.
 */
const LATE_MOVE_WAIT_MS = 1000;
const INTERACTION_EVENTS = natives.match(
  `
  click pointerup pointerdown pointermove mousedown mouseup touchend touchstart keydown keyup mouseenter mouseover
  contextmenu dragstart`,
  /\S+/g,
);

const VERTICAL = { offset: "scrollTop", edge: "top", client: "clientHeight", size: "scrollHeight" };
const HORIZONTAL = { offset: "scrollLeft", edge: "left", client: "clientWidth", size: "scrollWidth" };

const rangeOf = (element, axis) => element[axis.size] - element[axis.client];

function asScrollContainer({ element, box }) {
  if (box.width < MIN_SIZE_PX || box.height < MIN_SIZE_PX) return null;
  const axes = scrollAxesOf(element);
  return axes && { element, ...axes };
}

/**
 * A same-origin frame whose document is taller or wider than the frame is scrolled through by its document's scroller,
 * as a frame of another origin is by its own scan: what lies past the frame's edge is found with the frame scrolled.
 * The frame's viewport takes its overflow from the root element, or from the body where the root leaves it visible.
 */
function asFrameScrollContainer({ element, box }) {
  if (box.width < MIN_SIZE_PX || box.height < MIN_SIZE_PX) return null;
  const framed = frameDocumentOf(element);
  const scroller = framed?.scrollingElement;
  if (!scroller || natives.toLowerCase(natives.getAttribute(element, "scrolling") ?? "") === "no") return null;
  const overflowOf = (name) => {
    const own = styleOf(framed.documentElement)[name];
    return own === "visible" && framed.body ? styleOf(framed.body)[name] : own;
  };
  const scrolls = (name, axis) =>
    !natives.test(/^(hidden|clip)$/, overflowOf(name)) && rangeOf(scroller, axis) > MIN_OVERFLOW_PX;
  const vertical = scrolls("overflowY", VERTICAL);
  const horizontal = scrolls("overflowX", HORIZONTAL);
  if (!vertical && !horizontal) return null;
  // The frame hides what lies wholly past its edges. A document that only overhangs them, as a line of text does in a
  // frame a little too small for it, shows a part of everything in it, and what it holds is found where it rests.
  const { clientWidth, clientHeight } = scroller;
  const isHidden = (node) => {
    if (node.ownerDocument !== framed) return false;
    const { top, bottom, left, right, width, height } = boxOf(node);
    return hasExtent({ width, height }) && (top >= clientHeight || bottom <= 0 || left >= clientWidth || right <= 0);
  };
  return natives.some(subtreeElements(framed.documentElement), isHidden)
    ? { element: scroller, vertical, horizontal }
    : null;
}

/**
 * Whether the page holds the focus in what `element` scrolls through, where the last press or key opened it, as a
 * table does the editor of the cell clicked: many close such an editor once the row is rendered anew, as a scroll away
 * and back does, which a person does not make while editing. Such a container is perceived where it rests. A container
 * that takes the focus itself, as a list box that moves its active option by keys does, keeps it through its scroll:
 * nothing that the scroll renders anew holds it.
 */
function holdsOpenedFocus(element) {
  const state = containerOf(element) ?? container();
  const opened = attempt(() => focusOpenedByInput(state, element.ownerDocument), null);
  return opened !== element && attempt(() => composedContains(element, opened), false);
}

export function findScrollContainers(visible) {
  const containers = natives.map(visible, (entry) =>
    attempt(() => asScrollContainer(entry) ?? asFrameScrollContainer(entry)),
  );
  return natives.filter(containers, (found) => found && !holdsOpenedFocus(found.element));
}

/** Where a container shows its content, in the viewport: a frame's document shows it through the frame's viewport. */
function shownBoxOf(element) {
  if (!frameScrolledBy(element)) return viewportBoxOf(element);
  const shown = inScannedViewport(
    { x: 0, y: 0, width: element.clientWidth, height: element.clientHeight },
    element.ownerDocument,
  );
  return shown && new DOMRect(shown.x, shown.y, shown.width, shown.height);
}

/** `offsets` is a list of [axis, offset]. The page is told at once, so that it can render what comes into view. */
function scrollContainer(element, ...offsets) {
  const scrolled = frameScrolledBy(element) ? element.ownerDocument : element;
  const before = scrollOffsets(scrolled);
  for (const [axis, offset] of offsets) {
    element[axis.offset] = offset;
    // Under `scroll-behavior: smooth` an assignment only starts an animation.
    if (Math.abs(element[axis.offset] - offset) > 1) element.scrollTo({ [axis.edge]: offset, behavior: "instant" });
  }
  // A document's scroller tells its document, as the browser does.
  tellScrolled(scrolled, before);
  void element.clientWidth; // forces layout
}

/**
 * Moves the container to the offsets, `offsets` being a list of [axis, offset], a step at a time as a user's scrolling
 * does: a list that hands its rows along as it scrolls then hands them back on the way back, and shows each item in the
 * element that showed it before, instead of dealing them out anew after a jump.
 */
function stepContainer(element, ...offsets) {
  for (const [axis, target] of offsets) {
    const step = Math.max(1, Math.floor(element[axis.client] * STEP_SHARE));
    for (let offset = element[axis.offset]; Math.abs(target - offset) > step;) {
      offset += Math.sign(target - offset) * step;
      scrollContainer(element, [axis, offset]);
      // A container that cannot go further, such as one whose range has shrunk, is set to the target at once.
      if (Math.abs(element[axis.offset] - offset) > 1) break;
    }
  }
  scrollContainer(element, ...offsets);
}

/** How far a span [low, high] must move to lie within [start, end], as little as it takes; its start first. */
function shiftInto(low, high, start, end) {
  if (low < start) return low - start;
  return high > end ? Math.min(high - end, low - start) : 0;
}

/**
 * Scrolls the containers of its document around the frame whose document `element` scrolls, nearest first, each as
 * little as it takes to show the frame, as far as it scrolls: what lies where they clip the frame is shown at no offset
 * of the frame's own document while they rest. Answers those that moved, nearest first, each {container, scrollTop,
 * scrollLeft, rest}, where `rest` holds its offsets before; nothing for any other container.
 */
function revealFrame(element) {
  const frame = frameScrolledBy(element);
  if (!frame) return [];
  const moved = [];
  for (const container of scrollersAround(frame)) {
    const shown = boxOf(container);
    const top = shown.top + container.clientTop;
    const left = shown.left + container.clientLeft;
    const box = boxOf(frame);
    const rest = { scrollTop: container.scrollTop, scrollLeft: container.scrollLeft };
    const down = shiftInto(box.top, box.bottom, top, top + container.clientHeight);
    const across = shiftInto(box.left, box.right, left, left + container.clientWidth);
    if (down === 0 && across === 0) continue;
    scrollContainer(container, [VERTICAL, rest.scrollTop + down], [HORIZONTAL, rest.scrollLeft + across]);
    const { scrollTop, scrollLeft } = container;
    if (scrollTop !== rest.scrollTop || scrollLeft !== rest.scrollLeft) {
      natives.push(moved, { container, scrollTop, scrollLeft, rest });
    }
  }
  return moved;
}

/** Puts back where they rested the containers that `revealFrame` moved, outermost first. */
function putBack(moved) {
  for (let index = moved.length - 1; index >= 0; index--) {
    const { container, rest } = moved[index];
    scrollContainer(container, [VERTICAL, rest.scrollTop], [HORIZONTAL, rest.scrollLeft]);
  }
}

/**
 * Waits until the page has rendered what changed under `roots`: at most a few frames, and none more once a frame
 * has passed without a change, and not before `watchMs` have passed. Answers the mutation records of what changed.
 */
async function renderedSettle(roots, watchMs = 0) {
  return watchedWhile(roots, async (observer, changes) => {
    const startedAt = performance.now();
    for (let frame = 0; frame < MAX_RENDER_FRAMES || performance.now() - startedAt < watchMs; frame++) {
      await renderedFrame();
      const records = changedRecords(observer.takeRecords());
      natives.push(changes, ...records);
      if (records.length === 0 && performance.now() - startedAt >= watchMs) break;
    }
  });
}

/**
 * Polls while `isWaiting()` holds, for at most `maxMs`, then waits for the frame in which the page renders what it
 * changed. Answers the mutation records of what changed under `roots` meanwhile.
 */
function renderedWhile(roots, isWaiting, maxMs) {
  return watchedWhile(roots, async (observer, changes) => {
    const startedAt = performance.now();
    while (isWaiting() && performance.now() - startedAt < maxMs) {
      await new Promise((resolve) => setTimeout(resolve, LATE_RENDER_POLL_MS));
      natives.push(changes, ...changedRecords(observer.takeRecords()));
    }
    await renderedFrame();
    natives.push(changes, ...changedRecords(observer.takeRecords()));
  });
}

/**
 * The containers in which the page has moved nodes among their siblings once they were back at rest, at any position of
 * the scan so far: such a list sorts its nodes a while after each scroll, also where the nodes that it shows stand in
 * order and those that it hides stand among them.
 */
const movingContainers = () => (container().__v2MovingContainers__ ??= new WeakSet());

async function watchedWhile(roots, wait) {
  const observer = new ChangeRecorder();
  for (const root of roots) attempt(() => observer.observe(root, CONTENT_MUTATIONS));
  const changes = [];
  try {
    await wait(observer, changes);
  } finally {
    observer.disconnect();
  }
  return changes;
}

/**
 * The page while a position scrolls its containers: what was scrolled, and whether the page went on changing after a
 * container had been put somewhere, as a list does that renders on later frames and reorders its rows once the
 * scrolling has stopped.
 */
export class ScrolledPage {
  #roots = [document];
  #rendersLate = false;
  /** The containers around a frame that were put where something was found in it, with their offsets at rest. */
  #placedAround = new Map();
  /** The containers watched for nodes moved once they were still. */
  #watchedForMoves = new Set();
  /**
   * The containers that showed what was found at rest out of the order of their nodes before any was scrolled, each
   * with the children, then, of the nodes that hold what it showed.
   */
  #outOfOrderAtRest = new Map();

  get hasScrolled() {
    return this.#roots.length > 1;
  }

  /**
   * The containers that the position scrolled in which the page has moved nodes among their siblings once they were
   * back at rest, here or at an earlier position, as a list does that sorts its nodes a while after the last scroll: it
   * may have given the paths of what earlier positions found in it to other items, also where it sorted them after the
   * watch of a position was over.
   */
  get movedAtRest() {
    const moving = movingContainers();
    return natives.filter(this.#roots, (root) => isElement(root) && moving.has(root));
  }

  get rendersLate() {
    return this.#rendersLate;
  }

  /**
   * Waits for the page to render what the scrolling of `elements` has changed, watching it for `watchMs` at least;
   * answers the mutation records.
   */
  async render(elements, watchMs = 0) {
    for (const element of elements) if (!natives.includes(this.#roots, element)) natives.push(this.#roots, element);
    const changes = await renderedSettle(this.#roots, watchMs);
    if (changes.length > 0) this.#rendersLate = true;
    return changes;
  }

  /**
   * Scrolls the container to `scrollTop` and `scrollLeft`, and waits for the page to render it there. The containers
   * `around` a frame's document, as its scan moved them to show the frame, are put there too, and any put elsewhere
   * before go back to rest.
   */
  async scrollTo(element, { scrollTop, scrollLeft, around = [] }) {
    this.#placeAround(around);
    stepContainer(element, [VERTICAL, scrollTop], [HORIZONTAL, scrollLeft]);
    await this.render([element]);
  }

  /**
   * Puts the container at `scrollTop` and `scrollLeft` in one move, as a lookup before an action puts it back where an
   * element was found, and waits for the page to render it there; the containers `around` as `scrollTo` does.
   */
  async jumpTo(element, { scrollTop, scrollLeft, around = [] }) {
    this.#placeAround(around);
    scrollContainer(element, [VERTICAL, scrollTop], [HORIZONTAL, scrollLeft]);
    await this.render([element]);
  }

  #placeAround(around) {
    const isPlaced = (container) => natives.some(around, (entry) => entry.container === container);
    for (const [container, rest] of this.#placedAround) {
      if (isPlaced(container)) continue;
      scrollContainer(container, [VERTICAL, rest.scrollTop], [HORIZONTAL, rest.scrollLeft]);
      this.#placedAround.delete(container);
    }
    for (const { container, scrollTop, scrollLeft, rest } of around) {
      if (!this.#placedAround.has(container)) this.#placedAround.set(container, rest);
      scrollContainer(container, [VERTICAL, scrollTop], [HORIZONTAL, scrollLeft]);
    }
  }

  /**
   * Whether the page, with `element` at rest, moves nodes shown within it among their siblings within a bound, as a
   * list does that leaves its nodes where its scrolling put them and puts them in order a while after the last scroll.
   * Such a page renders late.
   */
  async movesOnceStill(element) {
    this.#watchedForMoves.add(element);
    const startedAt = performance.now();
    let hasMoved = false;
    await watchedWhile([document, element], async (observer) => {
      while (!hasMoved && performance.now() - startedAt < LATE_MOVE_WAIT_MS) {
        await new Promise((resolve) => setTimeout(resolve, LATE_RENDER_POLL_MS));
        const records = observer.takeRecords();
        const places = new FlatPlaces(element);
        hasMoved = attempt(() => natives.some(movedNodes(records), (node) => places.holds(node)), true);
      }
    });
    if (hasMoved) {
      this.#rendersLate = true;
      movingContainers().add(element);
    }
    return hasMoved;
  }

  /** Notes the containers within which `records`, mutation records of the page once they were put back, moved nodes. */
  noteMovedAtRest(records) {
    const moved = attempt(() => movedNodes(records), []);
    if (moved.length === 0) return;
    const moving = movingContainers();
    for (const scroller of this.#roots) {
      if (!isElement(scroller) || moving.has(scroller)) continue;
      const places = new FlatPlaces(scroller);
      if (attempt(() => natives.some(moved, (node) => places.holds(node)), false)) moving.add(scroller);
    }
  }

  /**
   * Waits, within a bound, until each of `watches` that has emptied its container shows content there again, as a list
   * does that empties itself on a scroll and renders its rows once it has fetched them; answers the mutation records.
   * Such a page renders late.
   */
  async refill(watches) {
    const emptied = natives.filter(watches, (watch) => watch.isEmptied);
    if (emptied.length === 0) return [];
    this.#rendersLate = true;
    return renderedWhile(this.#roots, () => natives.some(emptied, (watch) => watch.isEmptied), LATE_RENDER_MAX_MS);
  }

  /**
   * Waits, within a bound, while the pointer lands on one of `watches`' containers itself where it reached into its
   * content before the scan scrolled it, as on a list that takes its content out of hit testing while it is being
   * scrolled and gives it back a while after the last scroll; answers the mutation records. What stands there at rest is
   * read by hit tests, which would pass through that content to the container.
   */
  async reachable(watches) {
    const isHidden = (watch) => watch.isHiddenFromPointer;
    if (!natives.some(watches, isHidden)) return [];
    return renderedWhile(this.#roots, () => natives.some(watches, isHidden), POINTER_RETURN_MAX_MS);
  }

  /**
   * Before any container is scrolled, notes each that shows the hits found at rest inside it (`hits`, each noted at
   * rest with its nearest container) out of the order of its nodes in the document, with how its nodes stand then.
   */
  noteOrderAtRest(hits) {
    const shownIn = new Map();
    for (const { element, atRest } of hits) {
      const scroller = atRest?.container;
      if (!scroller) continue;
      if (!shownIn.has(scroller)) shownIn.set(scroller, []);
      natives.push(shownIn.get(scroller), element);
    }
    for (const [scroller, shown] of shownIn) {
      if (attempt(() => isShownOutOfOrder(shown, scroller), false)) {
        this.#outOfOrderAtRest.set(
          scroller,
          attempt(() => arrangementOf(shown, scroller), null),
        );
      }
    }
  }

  /**
   * Once the scrolling is over, watches each container that it scrolled and that shows what stands at `points` (those
   * of the hits in view at rest) out of the order of its nodes in the document, as a list does that leaves its nodes
   * where its scrolling put them and sorts them a while after the last scroll: it may move them once still, and what it
   * shows at rest is read once it has, or once the watch is over. Not watched: one watched so before, where it was found
   * out of order; and one that showed its nodes so before it was scrolled and stands now as its nodes stood then, as a
   * list placed out of order by design (by CSS order, or rows placed anywhere) does. Only the points within a
   * container's box are hit-tested for it. One whose order cannot be read is watched, as one shown out of order is:
   * read too early, what it sorts later would be recorded where it stood before. One in which the page has moved nodes
   * once still before is watched whatever it shows: a list that keeps the nodes that it hides among those that it
   * shows, in order, moves those among these when it sorts them, and a position that finds nothing new in it has no
   * points there.
   */
  async watchOrderAtRest(points) {
    for (const scroller of this.#roots) {
      if (!isElement(scroller) || this.#watchedForMoves.has(scroller)) continue;
      if (movingContainers().has(scroller)) {
        await this.movesOnceStill(scroller);
        continue;
      }
      const box = attempt(() => viewportBoxOf(scroller), null);
      if (!box) continue;
      const within = natives.filter(
        points,
        ({ x, y }) => x >= box.left && x < box.right && y >= box.top && y < box.bottom,
      );
      const shown = natives.filter(
        natives.map(within, (point) => deepestAt(point)),
        (element) => !!element && element !== scroller && attempt(() => isShownWithin(element, scroller), true),
      );
      const isUnordered = () => isShownOutOfOrder(shown, scroller, { isUnreadOrdered: false });
      if (shown.length === 0 || !attempt(isUnordered, true)) continue;
      const before = this.#outOfOrderAtRest.get(scroller);
      if (before && attempt(() => standsAsArranged(shown, before), false)) continue;
      await this.movesOnceStill(scroller);
    }
  }

  /** Once the scrolling is over: a page that renders late is given the time to finish, within a bound. */
  async settle() {
    if (!this.#rendersLate) return;
    const startedAt = performance.now();
    let changedAt = startedAt;
    const changes = await watchedWhile(this.#roots, async (observer, seen) => {
      while (
        performance.now() - changedAt < LATE_RENDER_QUIET_MS &&
        performance.now() - startedAt < LATE_RENDER_MAX_MS
      ) {
        await new Promise((resolve) => setTimeout(resolve, LATE_RENDER_POLL_MS));
        const records = changedRecords(observer.takeRecords());
        if (records.length > 0) changedAt = performance.now();
        natives.push(seen, ...records);
      }
    });
    this.noteMovedAtRest(changes);
  }
}

/** The nodes that mutation records took out and put back in: those that the page moved. */
function movedNodes(records) {
  const lists = natives.filter(records, ({ type }) => type === "childList");
  const nodesOf = (name) => {
    const nodes = [];
    for (const record of lists) natives.forEach(record[name], (node) => natives.push(nodes, node));
    return nodes;
  };
  const removed = new Set(nodesOf("removedNodes"));
  return natives.filter(nodesOf("addedNodes"), (node) => removed.has(node) && node.isConnected);
}

/** Whether a later sibling stands wholly before an earlier one: above it, or beside it to its left. */
function isBefore(later, earlier) {
  if (later.bottom <= earlier.top) return true;
  return later.top < earlier.bottom && later.right <= earlier.left;
}

/**
 * Whether any of `elements`, or of their ancestors shown within `scroller`, stands in the document among its siblings in
 * another order than the page shows them, as the nodes of a list do that it leaves where its scrolling put them. A
 * layout that shows all of its children the other way round (a log laid out from its foot, a row from the right) shows
 * them in an order all the same. A parent whose children's places cannot be read counts as `isUnreadOrdered` says.
 */
export function isShownOutOfOrder(elements, scroller, { isUnreadOrdered = true } = {}) {
  const parents = holdersOf(elements, scroller);
  const isOrdered = (parent) => {
    const shown = natives.filter(childrenOf(parent), (child) => isShownWithin(child, scroller));
    const boxes = natives.filter(natives.map(shown, boxOf), hasExtent);
    const isForward = natives.every(boxes, (box, at) => at === 0 || !isBefore(box, boxes[at - 1]));
    return isForward || natives.every(boxes, (box, at) => at === 0 || isBefore(box, boxes[at - 1]));
  };
  return natives.some([...parents], (parent) => !attempt(() => isOrdered(parent), isUnreadOrdered));
}

/** The nodes that hold `elements` within the scroller, up to it: the parents whose children's order shows them. */
function holdersOf(elements, scroller) {
  const parents = new Set();
  for (const element of elements) {
    for (let node = element; node !== scroller && isShownWithin(node, scroller);) {
      node = parentInDocumentOf(node);
      if (!node) break;
      parents.add(node);
    }
  }
  return parents;
}

/** The children of each node that holds `elements` within the scroller, as they stand now. */
function arrangementOf(elements, scroller) {
  return new Map(natives.map([...holdersOf(elements, scroller)], (parent) => [parent, childrenOf(parent)]));
}

/** Whether `elements` stand among the nodes of an arrangement, each holder with the same children in the same order. */
function standsAsArranged(elements, arrangement) {
  const holders = natives.map(elements, parentInDocumentOf);
  if (!natives.every(holders, (holder) => arrangement.has(holder))) return false;
  for (const [parent, children] of arrangement) {
    const now = childrenOf(parent);
    if (now.length !== children.length || !natives.every(now, (child, at) => child === children[at])) return false;
  }
  return true;
}

/** Whether a listener added or removed since `generation` can have changed what is actionable in the container. */
function listenersTouched(element, generation) {
  const touches = ({ type, target }) =>
    natives.includes(INTERACTION_EVENTS, type) &&
    (!isElement(target) || isWithin(target, element) || isWithin(element, target));
  const isTouched =
    attempt(() => {
      const changes = listenerChangesSince(generation);
      return changes && natives.some(changes, touches);
    }) ?? true;
  if (isTouched) window.__v2ForceInPlaceRescan__ = true;
  return isTouched;
}

/** Tells whether scrolling a container has had effects outside it, such as a popover rendered elsewhere. */
class OutsideWatch {
  #element;
  #observer = new ChangeRecorder();
  #isBlind = false;
  #hasChangedOutside = false;
  #hasChangedWithin = false;
  #recyclesWithin = false;
  #generation = listenerGeneration();

  constructor(element) {
    this.#element = element;
    const options = { childList: true, subtree: true, attributes: true, attributeOldValue: true, characterData: true };
    try {
      for (const root of new Set([document, element.ownerDocument])) this.#observer.observe(root, options);
    } catch {
      this.#isBlind = true;
    }
  }

  /** Since the last call. A change that cannot be placed counts as one outside. */
  sawChange() {
    this.#take();
    const hasMutated = this.#hasChangedOutside;
    this.#hasChangedOutside = false;
    const previous = this.#generation;
    this.#generation = listenerGeneration();
    return this.#isBlind || hasMutated || previous !== this.#generation;
  }

  /**
   * Whether a change seen so far is shown within the element, as that of a component's light-DOM rows is, which the
   * slots of a scroller in its shadow root show.
   */
  get hasChangedWithin() {
    this.#take();
    return this.#hasChangedWithin;
  }

  /** Whether such a change has changed the content of a node, as a list does that hands its nodes to other items. */
  get recyclesWithin() {
    this.#take();
    return this.#recyclesWithin;
  }

  #take() {
    const places = new FlatPlaces(this.#element);
    for (const record of this.#observer.takeRecords()) {
      if (attempt(() => places.changesOutside(record), true)) {
        this.#hasChangedOutside = true;
      } else {
        this.#hasChangedWithin = true;
        if (record.type !== "attributes") this.#recyclesWithin = true;
      }
    }
  }

  stop() {
    this.#observer.disconnect();
  }
}

/**
 * What was found in a container whose content has changed since, as a virtual list's does when it hands its rows to
 * other items, is no longer as it was found. The watch runs from the start of the container's scan until the page has
 * rendered what the scan left, which many lists do on a later frame. The container's own attributes, such as a class
 * for being scrolled, change nothing in it.
 */
class ContentWatch {
  #element;
  #discovery;
  #observer = new ChangeRecorder();
  #hasChanged = false;
  #recycles = false;
  #shownAtStart;
  /** The sample points at which the pointer reached into the container's content when its scan began. */
  #reachedPoints;

  /** `points` are [x, y] in the viewport where the container shows its content. */
  constructor(element, discovery, points) {
    this.#element = element;
    this.#discovery = discovery;
    this.#observer.observe(element, CONTENT_MUTATIONS);
    this.#shownAtStart = attempt(() => composedText(element));
    this.#reachedPoints = natives.filter(points, (point) => this.#hitAt(point) === "content");
  }

  /**
   * Whether the pointer, at a point where it reached into the container's content when its scan began, now lands on the
   * container itself: the page has taken its content out of hit testing. Something else on top there, or a container
   * that is gone, is not waited for.
   */
  get isHiddenFromPointer() {
    return natives.some(this.#reachedPoints, (point) => this.#hitAt(point) === "container");
  }

  /**
   * What the pointer lands on at `point`, as the deepest element there, through the shadow roots and frames that it
   * lands on first: "content" where that is shown within the container, "container" where it is the container itself,
   * else "other". A frame stands for its document's root and body, which take no hit of their own: where the container
   * scrolls the frame's document, a hit on the frame is one on the container.
   */
  #hitAt([x, y]) {
    const hit = deepestAt({ x, y });
    if (hit && (hit === this.#element || hit === frameScrolledBy(this.#element))) return "container";
    return hit && attempt(() => isShownWithin(hit, this.#element), false) ? "content" : "other";
  }

  /**
   * Once the page has rendered the container put back: a container that shows its content in another order than
   * before the scan places its nodes by the way it was scrolled, and what was found in it elsewhere has no path that
   * finds it there again.
   */
  checkSteady() {
    if (attempt(() => composedText(this.#element)) !== this.#shownAtStart) this.#discovery.markUnsteady(this.#element);
  }

  get element() {
    return this.#element;
  }

  /** Whether the container showed content when its scan began and shows none now. */
  get isEmptied() {
    if (!natives.trim(this.#shownAtStart ?? "")) return false;
    return attempt(() => natives.trim(composedText(this.#element)), null) === "";
  }

  /**
   * Whether the container has changed the content of its nodes so far, as a list does that hands its nodes from item
   * to item; one that only assigns its rows to other slots, or moves them, keeps each item in its node.
   */
  get recycles() {
    this.#take();
    return this.#recycles;
  }

  /**
   * Marks what was found in the container as stale when it has changed, or when `hasChangedWithin` says so, or one of
   * `changes`, mutation records of the page, is shown within it.
   */
  check(hasChangedWithin = false, changes = []) {
    this.#take();
    const places = new FlatPlaces(this.#element);
    const isShownWithin = (record) => !this.#isOwn(record) && !attempt(() => places.changesOutside(record), true);
    if (hasChangedWithin || this.#hasChanged || natives.some(changes, isShownWithin)) {
      this.#discovery.markStale(this.#element);
    }
  }

  stop() {
    this.#observer.disconnect();
  }

  #isOwn({ type, target }) {
    return type === "attributes" && target === this.#element;
  }

  #take() {
    for (const record of this.#observer.takeRecords()) {
      if (this.#isOwn(record)) continue;
      this.#hasChanged = true;
      if (record.type !== "attributes") this.#recycles = true;
    }
  }
}

/**
 * The frames after a container's moves. A page that has changed nothing in the frames after the first moves of a
 * container does not render its scrolling on frames, and the container is read at once after the rest of them. What
 * the page does in answer to a frame, as a list does that fills in its rows as they come into view, is seen with the
 * frame: a move is judged quiet only once the page has been told of its frame, so a busy page, late to answer, is not
 * judged quiet for it. A container that listens to its own scrolling may render on a frame only once the scrolling
 * leaves what it has drawn, as an editor does that keeps the lines around those in view: a move of it counts as quiet
 * only where its scrolling was rendered at once, by its listener.
 */
class FrameWatch {
  #observer = new ChangeRecorder();
  #quietMoves = 0;
  #rendersOnFrames = false;
  #listens;

  constructor(element) {
    this.#listens = listensToScrolling(element);
    for (const root of new Set([document, element.ownerDocument, element])) {
      attempt(() => this.#observer.observe(root, CONTENT_MUTATIONS));
    }
  }

  /** Waits for the page's next frame after a move, while the page may render its moves on frames. */
  async render() {
    if (!this.#rendersOnFrames && this.#quietMoves >= QUIET_MOVES) return;
    // What the move itself changed, the page did at once.
    const isRenderedAtOnce = changedRecords(this.#observer.takeRecords()).length > 0;
    await renderedFrame();
    // A listener that hands its render to a scheduler has it posted as a task, which a busy page runs after the frame:
    // read before it, the container shows the nodes of its offset before, where the move put others.
    if (this.#listens) await nextTask();
    if (changedRecords(this.#observer.takeRecords()).length > 0) this.#rendersOnFrames = true;
    else if (isRenderedAtOnce || !this.#listens) this.#quietMoves++;
  }

  stop() {
    this.#observer.disconnect();
  }
}

/** One pass of the scan through one container. */
class ContainerPass {
  #element;
  #vertical;
  #horizontal;
  #scan;
  #region;
  #start;
  #rest;
  #outside = null;
  #content = null;
  #frames = null;
  /** The containers around a frame's document that were moved to show the frame, and where its sweep probes then. */
  #around = [];
  #sweepRegion;

  /** `scan` is {discovery, gridStep, margin, maxNodes, capacity}, shared by the containers of a position. */
  constructor({ element, vertical, horizontal }, scan) {
    this.#element = element;
    this.#vertical = vertical;
    this.#horizontal = horizontal;
    this.#scan = scan;
    this.#start = natives.map([VERTICAL, HORIZONTAL], (axis) => [axis, element[axis.offset]]);
    this.#rest = { scrollTop: element.scrollTop, scrollLeft: element.scrollLeft };

    this.#region = this.#shownRegion();
    this.#sweepRegion = this.#region;
  }

  #shownRegion() {
    const box = shownBoxOf(this.#element);
    const { margin } = this.#scan;
    return {
      left: Math.max(Math.floor(box.left) + REGION_INSET_PX, margin),
      top: Math.max(Math.floor(box.top) + REGION_INSET_PX, margin),
      right: Math.min(box.right - REGION_INSET_PX, window.innerWidth),
      bottom: Math.min(box.bottom - REGION_INSET_PX, window.innerHeight),
    };
  }

  /** Answers the container's content watch, still running, when it was scanned; else null. */
  async run() {
    const known = (window.__v2ScrollContainerScanCache__ ??= new WeakMap()).get(this.#element);
    if (known && this.#isUnchanged(known)) return null;
    const record = known ?? this.#newRecord();

    this.#around = revealFrame(this.#element);
    if (this.#around.length > 0) this.#sweepRegion = this.#shownRegion();
    const generationAtStart = listenerGeneration();
    this.#outside = new OutsideWatch(this.#element);
    const content = new ContentWatch(this.#element, this.#scan.discovery, this.#samplePoints());
    this.#content = content;
    this.#frames = new FrameWatch(this.#element);
    try {
      if (this.#vertical) await this.#sweep(VERTICAL);
      if (this.#horizontal) await this.#sweep(HORIZONTAL);
      if (this.#vertical && this.#horizontal) await this.#sweepBoth();
    } finally {
      content.check(this.#outside.hasChangedWithin);
      this.#outside.stop();
      this.#frames.stop();
      putBack(this.#around);
    }
    record.scannedGeneration = listenersTouched(this.#element, generationAtStart) ? -1 : record.generation;
    record.signature = this.#signature();
    record.coverSamples = this.#coverSamples();
    record.actionRegistryGeneration = listenerGeneration();
    return content;
  }

  #newRecord() {
    const record = { generation: 0, scannedGeneration: -1, signature: "", coverSamples: [] };
    const observer = new TreeObserver(() => record.generation++);
    observer.observe(this.#element, ACTIONABILITY_MUTATIONS);
    record.observer = observer;
    natives.push((window.__v2ScrollContainerScanObservers__ ??= []), observer);
    window.__v2ScrollContainerScanCache__.set(this.#element, record);
    return record;
  }

  #isUnchanged(record) {
    // Changes not yet handed to the observer's callback, and shadow roots that the container has come to hold since.
    if (record.observer.takeRecords().length > 0) record.generation++;
    const isTouched = listenersTouched(this.#element, record.actionRegistryGeneration);
    record.actionRegistryGeneration = listenerGeneration();
    if (isTouched || record.scannedGeneration !== record.generation) return false;
    if (record.signature !== this.#signature()) return false;
    return natives.every(this.#coverSamples(), (sample, index) => sample === record.coverSamples[index]);
  }

  #signature() {
    const { clientWidth, clientHeight, scrollWidth, scrollHeight, scrollLeft, scrollTop } = this.#element;
    const axes = [Number(this.#vertical), Number(this.#horizontal)];
    const metrics = [clientWidth, clientHeight, scrollWidth, scrollHeight, scrollLeft, scrollTop];
    return natives.join([...axes, ...Object.values(this.#region), ...metrics], ":");
  }

  /** What is on top at the corners and the centre, which changes when an overlay comes or goes. */
  #coverSamples() {
    return natives.map(this.#samplePoints(), ([x, y]) => attempt(() => document.elementFromPoint(x, y), null));
  }

  /** The corners and the centre of the region that the container shows. */
  #samplePoints() {
    const { left, top, right, bottom } = this.#region;
    const corners = natives.flatMap([top + 1, bottom - 1], (y) => natives.map([left + 1, right - 1], (x) => [x, y]));
    return [...corners, [(left + right) / 2, (top + bottom) / 2]];
  }

  /** The offsets after 0, a step apart, ending at the end of the range as it is now. */
  #stops(axis) {
    const range = rangeOf(this.#element, axis);
    const step = Math.max(1, this.#scan.gridStep, Math.floor(this.#element[axis.client] * STEP_SHARE));
    const stops = [];
    for (let offset = 0; offset < range; offset += step) natives.push(stops, Math.min(offset + step, range));
    return stops;
  }

  async #sweep(axis) {
    const element = this.#element;
    // A first run without probing lets lazily loaded content arrive.
    const rangeBefore = rangeOf(element, axis);
    for (const offset of this.#stops(axis)) scrollContainer(element, [axis, offset]);
    if (rangeOf(element, axis) > rangeBefore) scrollContainer(element, [axis, rangeOf(element, axis)]);

    for (const offset of axis === VERTICAL ? [0, ...this.#stops(axis)] : this.#stops(axis)) {
      await this.#move([axis, offset]);
      this.#scan.discovery.probe(this.#stepPoints(), element, this.#rest, this.#around);
      await this.#restWhenAtCapacity();
    }
    await this.#move(...this.#start);
  }

  async #sweepBoth() {
    for (const top of this.#stops(VERTICAL)) {
      for (const left of this.#stops(HORIZONTAL)) {
        await this.#move([VERTICAL, top], [HORIZONTAL, left]);
        this.#scan.discovery.probeAll(this.#stepPoints(), this.#element, this.#rest, this.#around);
        await this.#restWhenAtCapacity();
      }
    }
    await this.#move(...this.#start);
  }

  /**
   * A container that hands its nodes from item to item is moved a step at a time, any other at once; either is read
   * once the page has had its next frame there.
   */
  async #move(...offsets) {
    if (this.#content.recycles || this.#outside.recyclesWithin) stepContainer(this.#element, ...offsets);
    else scrollContainer(this.#element, ...offsets);
    await this.#frames.render();
  }

  #stepPoints() {
    const elements = this.#outside.sawChange() ? pageElements() : subtreeElements(this.#element);
    return anchorPoints(inViewport(elements), this.#sweepRegion);
  }

  async #restWhenAtCapacity() {
    const scan = this.#scan;
    const count = scan.discovery.candidates.length;
    if (count < scan.capacity) return;
    await this.#move(...this.#start);
    scan.capacity = Math.max(count + Math.max(1, scan.maxNodes), Math.ceil(count * CAPACITY_GROWTH));
  }
}

/**
 * Probes the containers that have changed since the scan last did, and waits until the page has rendered them as they
 * were put back, on `page`, a ScrolledPage. `settings` is {gridStep, margin, maxNodes}.
 */
export async function scanScrollContainers(containers, discovery, { gridStep, margin, maxNodes }, page) {
  const scan = { discovery, gridStep, margin, maxNodes, capacity: Math.max(1, maxNodes) };
  const watches = [];
  for (const found of containers) {
    const watch = await new ContainerPass(found, scan).run();
    if (watch) natives.push(watches, watch);
  }
  if (watches.length === 0) return;
  try {
    const changes = await page.render(
      natives.map(watches, (watch) => watch.element),
      LATE_RENDER_WATCH_MS,
    );
    natives.push(changes, ...(await page.refill(watches)));
    natives.push(changes, ...(await page.reachable(watches)));
    page.noteMovedAtRest(changes);
    for (const watch of watches) {
      watch.check(false, changes);
      watch.checkSteady();
    }
  } finally {
    for (const watch of watches) watch.stop();
  }
}
