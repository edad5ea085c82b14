// Scrolls each visible scroll container through its range to probe what it hides, and puts it back.
//
// All of it happens within one task, so the page never paints a scrolled container.

import { natives } from "../common/natives.js";
import { container } from "../common/container.js";
import { attempt, isElement, isWithin, styleOf } from "../common/dom.js";
import { listenerChangesSince, listenerGeneration } from "../common/listeners.js";
import { anchorPoints, inViewport, pageElements, subtreeElements, viewportBoxOf } from "./anchor_points.js";
import { FlatPlaces } from "./flat_places.js";
import { ACTIONABILITY_MUTATIONS } from "./scan_state.js";

const MIN_SIZE_PX = 20;
const MIN_OVERFLOW_PX = 10;
const REGION_INSET_PX = 2;
const STEP_SHARE = 0.8;
const CAPACITY_GROWTH = 1.75;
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

  const { overflowX, overflowY } = styleOf(element);
  const scrolls = (overflow, axis) =>
    natives.test(/^(auto|scroll)$/, overflow) && rangeOf(element, axis) > MIN_OVERFLOW_PX;
  const vertical = scrolls(overflowY, VERTICAL);
  const horizontal = scrolls(overflowX, HORIZONTAL);
  return vertical || horizontal ? { element, vertical, horizontal } : null;
}

export function findScrollContainers(visible) {
  return natives.filter(
    natives.map(visible, (entry) => attempt(() => asScrollContainer(entry))),
    Boolean,
  );
}

/** `offsets` is a list of [axis, offset]. The page is told at once, so that it can render what comes into view. */
function scrollContainer(element, ...offsets) {
  for (const [axis, offset] of offsets) {
    element[axis.offset] = offset;
    // Under `scroll-behavior: smooth` an assignment only starts an animation.
    if (Math.abs(element[axis.offset] - offset) > 1) element.scrollTo({ [axis.edge]: offset, behavior: "instant" });
  }
  const state = container();
  const wasLocked = state.__CAPTURE_LOCK__;
  state.__CAPTURE_LOCK__ = false;
  try {
    element.dispatchEvent(new Event("scroll"));
  } finally {
    state.__CAPTURE_LOCK__ = wasLocked;
  }
  void element.clientWidth; // forces layout
}

/** Runs `work` with the container scrolled to `scrollTop` and `scrollLeft`, and then puts it back. */
export function whileScrolledTo(element, { scrollTop, scrollLeft }, work) {
  const start = natives.map([VERTICAL, HORIZONTAL], (axis) => [axis, element[axis.offset]]);
  scrollContainer(element, [VERTICAL, scrollTop], [HORIZONTAL, scrollLeft]);
  try {
    return work();
  } finally {
    scrollContainer(element, ...start);
  }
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
  #observer = new MutationObserver(() => {});
  #isBlind = false;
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
    const places = new FlatPlaces(this.#element);
    const hasMutated = natives.some(this.#observer.takeRecords(), (record) =>
      attempt(() => places.changesOutside(record), true),
    );
    const previous = this.#generation;
    this.#generation = listenerGeneration();
    return this.#isBlind || hasMutated || previous !== this.#generation;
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
  #outside = null;

  /** `scan` is {discovery, gridStep, margin, maxNodes, capacity}, shared by the containers of a position. */
  constructor({ element, vertical, horizontal }, scan) {
    this.#element = element;
    this.#vertical = vertical;
    this.#horizontal = horizontal;
    this.#scan = scan;
    this.#start = natives.map([VERTICAL, HORIZONTAL], (axis) => [axis, element[axis.offset]]);

    const box = viewportBoxOf(element);
    this.#region = {
      left: Math.max(Math.floor(box.left) + REGION_INSET_PX, scan.margin),
      top: Math.max(Math.floor(box.top) + REGION_INSET_PX, scan.margin),
      right: Math.min(box.right - REGION_INSET_PX, window.innerWidth),
      bottom: Math.min(box.bottom - REGION_INSET_PX, window.innerHeight),
    };
  }

  run() {
    const known = (window.__v2ScrollContainerScanCache__ ??= new WeakMap()).get(this.#element);
    if (known && this.#isUnchanged(known)) return;
    const record = known ?? this.#newRecord();

    const generationAtStart = listenerGeneration();
    this.#outside = new OutsideWatch(this.#element);
    const content = new MutationObserver(() => {});
    content.observe(this.#element, { childList: true, subtree: true, attributes: true, characterData: true });
    try {
      if (this.#vertical) this.#sweep(VERTICAL);
      if (this.#horizontal) this.#sweep(HORIZONTAL);
      if (this.#vertical && this.#horizontal) this.#sweepBoth();
    } finally {
      this.#outside.stop();
      // What was found in a container whose content has changed since, as a virtual list's does, is no longer as it
      // was found. The container's own attributes, such as a class for being scrolled, change nothing in it.
      const changes = natives.filter(
        content.takeRecords(),
        ({ type, target }) => type !== "attributes" || target !== this.#element,
      );
      if (changes.length > 0) this.#scan.discovery.markStale(this.#element);
      content.disconnect();
    }
    record.scannedGeneration = listenersTouched(this.#element, generationAtStart) ? -1 : record.generation;
    record.signature = this.#signature();
    record.coverSamples = this.#coverSamples();
    record.actionRegistryGeneration = listenerGeneration();
  }

  #newRecord() {
    const record = { generation: 0, scannedGeneration: -1, signature: "", coverSamples: [] };
    const observer = new MutationObserver(() => record.generation++);
    observer.observe(this.#element, ACTIONABILITY_MUTATIONS);
    natives.push((window.__v2ScrollContainerScanObservers__ ??= []), observer);
    window.__v2ScrollContainerScanCache__.set(this.#element, record);
    return record;
  }

  #isUnchanged(record) {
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
    const { left, top, right, bottom } = this.#region;
    const corners = natives.flatMap([top + 1, bottom - 1], (y) => natives.map([left + 1, right - 1], (x) => [x, y]));
    const points = [...corners, [(left + right) / 2, (top + bottom) / 2]];
    return natives.map(points, ([x, y]) => attempt(() => document.elementFromPoint(x, y), null));
  }

  /** The offsets after 0, a step apart, ending at the end of the range as it is now. */
  #stops(axis) {
    const range = rangeOf(this.#element, axis);
    const step = Math.max(1, this.#scan.gridStep, Math.floor(this.#element[axis.client] * STEP_SHARE));
    const stops = [];
    for (let offset = 0; offset < range; offset += step) natives.push(stops, Math.min(offset + step, range));
    return stops;
  }

  #sweep(axis) {
    const element = this.#element;
    // A first run without probing lets lazily loaded content arrive.
    const rangeBefore = rangeOf(element, axis);
    for (const offset of this.#stops(axis)) scrollContainer(element, [axis, offset]);
    if (rangeOf(element, axis) > rangeBefore) scrollContainer(element, [axis, rangeOf(element, axis)]);

    for (const offset of axis === VERTICAL ? [0, ...this.#stops(axis)] : this.#stops(axis)) {
      scrollContainer(element, [axis, offset]);
      this.#scan.discovery.probe(this.#stepPoints(), element);
      this.#restWhenAtCapacity();
    }
    scrollContainer(element, ...this.#start);
  }

  #sweepBoth() {
    for (const top of this.#stops(VERTICAL)) {
      for (const left of this.#stops(HORIZONTAL)) {
        scrollContainer(this.#element, [VERTICAL, top], [HORIZONTAL, left]);
        this.#scan.discovery.probeAll(this.#stepPoints(), this.#element);
        this.#restWhenAtCapacity();
      }
    }
    scrollContainer(this.#element, ...this.#start);
  }

  #stepPoints() {
    const elements = this.#outside.sawChange() ? pageElements() : subtreeElements(this.#element);
    return anchorPoints(inViewport(elements), this.#region);
  }

  #restWhenAtCapacity() {
    const scan = this.#scan;
    const count = scan.discovery.candidates.length;
    if (count < scan.capacity) return;
    scrollContainer(this.#element, ...this.#start);
    scan.capacity = Math.max(count + Math.max(1, scan.maxNodes), Math.ceil(count * CAPACITY_GROWTH));
  }
}

/** Probes the containers that have changed since the scan last did. `settings` is {gridStep, margin, maxNodes}. */
export function scanScrollContainers(containers, discovery, { gridStep, margin, maxNodes }) {
  const scan = { discovery, gridStep, margin, maxNodes, capacity: Math.max(1, maxNodes) };
  for (const found of containers) new ContainerPass(found, scan).run();
}
