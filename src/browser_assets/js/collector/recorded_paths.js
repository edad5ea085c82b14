// What the scan has recorded under each path, and with the window where: a list that the window virtualises mounts
// further down, at the paths of the rows that it has unmounted above, other rows, which are other elements. A path is
// taken for one window scroll, and by what stood there: an element that reads as the one recorded there and stands in
// the document where that one stood is the same, whichever node shows it, but for a control that reads as others do,
// which is the same only where its row reads as that one's did: a list that gives the place of a row to another item
// puts there a control that reads alike, and it is that item's. The document of a same-origin frame scrolls
// as a window does, and a list that it virtualises does the same: a path is taken for one scroll of it too. And what
// the scan recorded of each element with the window alone scrolled, whose box a later position may find changed. A
// page that makes an element anew in its place (a header built again at every scroll, a counter keyed by its value)
// has the earlier record's node gone, and the new one's record stands for it.

import { natives } from "../common/natives.js";
import { container, flatParentOf, isShownWithin } from "../common/container.js";
import {
  attempt,
  boxOf,
  frameScrolledBy,
  inScannedViewport,
  isShadowRoot,
  parentNodeOf,
  parentOf,
  roundedBox,
  styleOf,
  tagOf,
} from "../common/dom.js";
import { isAt } from "../common/scrolling.js";
import { resolveElementPath } from "../common/element_path.js";
import { elementText } from "./element_text.js";

const PLACE_TOLERANCE_PX = 2;

const isNearPx = (first, second) => Math.abs(first - second) <= PLACE_TOLERANCE_PX;
const isSamePlace = (first, second) =>
  !first || !second || (isNearPx(first.x, second.x) && isNearPx(first.y, second.y));
/** Whether two boxes have the same size, within the tolerance by which a place is the same. */
export const isSameSize = (first, second) =>
  isNearPx(first.width, second.width) && isNearPx(first.height, second.height);
const isSameBox = (first, second) => isSamePlace(first, second) && isSameSize(first, second);

export class RecordedPaths {
  /**
   * Path to the list of {scroll, frame, text, place, element, box, isInWindowAlone, rowText, hit} recorded under it,
   * kept by the page for the whole scan; `frame` as `frameScrollOf` gives it, `box` only for a record made with the
   * window alone scrolled, `isInWindowAlone` for every such record, `rowText` for a control that read as others did,
   * and `hit` the viewport point whose hit test found it.
   */
  #recorded = (container().__v2RecordedPaths__ ??= new Map());
  /** Element to the {path, scroll, box, text} of its record, for those found with the window alone scrolled. */
  #elements = (container().__v2RecordedElements__ ??= new WeakMap());
  /** Container to its offsets, as "top:left", to the {path, entry} of each record made with it there. */
  #within = (container().__v2RecordedWithin__ ??= new WeakMap());
  /** The window's scrolls at which positions have been scanned. */
  #visited = (container().__v2VisitedScrolls__ ??= []);

  /** Notes that a position is scanned with the window at `scroll`, and answers whether an earlier one was too. */
  visit(scroll) {
    if (natives.some(this.#visited, (visited) => isAt(visited, scroll))) return true;
    natives.push(this.#visited, scroll);
    return false;
  }

  /**
   * Whether an element found with the window at `scroll`, and the document of its frame at `frame`, may be recorded
   * under `path`, which an earlier record of the scan has: only where each record there was made with the window or
   * that document elsewhere, and stood elsewhere in the document or read otherwise. `found()` answers {text, place,
   * rowText} of the element as `foundNow` gives them. A path that the scan has seen without recording it stays taken.
   */
  mayTake(path, scroll, found, frame = null) {
    const recorded = this.#recorded.get(path);
    const isTakenThere = (entry) => isAt(entry.scroll, scroll) && isSameFrameScroll(entry.frame, frame);
    if (!recorded || natives.some(recorded, isTakenThere)) return false;
    return !readsAsFound(recorded, found);
  }

  /**
   * Whether a record under `path` tells the element that `found()` describes: one made with the window alone scrolled,
   * at `scroll`, which stands for what the path finds there, or one that read as the element does and stood where it
   * stands in the document.
   */
  tells(path, scroll, found) {
    const recorded = this.#recorded.get(path);
    if (!recorded) return false;
    if (natives.some(recorded, (entry) => entry.isInWindowAlone && isAt(entry.scroll, scroll))) return true;
    return readsAsFound(recorded, found);
  }

  /**
   * The records made with the window alone scrolled, at `scroll`, whose paths now find nothing, or an element that
   * reads otherwise, stands in another row where it read as others did, or stands elsewhere in the document: a page
   * that moves its nodes among their siblings, or gives them other content, while the scan looks elsewhere has given
   * those paths to other items. Answers the {path, element, scroll} of each, `element` being what the path finds now,
   * or null, and `scroll` the one of its record. `rows` is a ContainerRows of the page as it stands.
   */
  givenWayAt(scroll, rows) {
    const givenWay = [];
    for (const [path, recorded] of this.#recorded) {
      const entry = natives.find(recorded, isAtRestAt(scroll));
      if (!entry) continue;
      const element = attempt(() => resolveElementPath(path), null);
      if (element && standsAsRecorded(entry, foundNow(element, scroll, null, rows))) continue;
      natives.push(givenWay, { path, element, scroll: entry.scroll });
    }
    return givenWay;
  }

  /**
   * The records made with the window alone scrolled elsewhere than `scroll`, of nodes that `scrollers` still show,
   * whose paths now find nothing, or an element that reads otherwise, stands in another row where it read as others
   * did, or stands elsewhere in the document: a list that a later position swept, and that sorts its nodes once still,
   * has given those paths to other items, and a lookup at the earlier scroll finds those. Answers what `givenWayAt`
   * does; `rows` as there.
   */
  givenWayWithin(scroll, scrollers, rows) {
    const isSwept = (node) => node?.isConnected && natives.some(scrollers, (scroller) => isShownWithin(node, scroller));
    const givenWay = [];
    for (const [path, recorded] of this.#recorded) {
      for (const entry of recorded) {
        if (!entry.box || isAt(entry.scroll, scroll) || !attempt(() => isSwept(entry.element), false)) continue;
        const element = attempt(() => resolveElementPath(path), null);
        if (element && standsAsRecorded(entry, foundNow(element, scroll, null, rows))) continue;
        natives.push(givenWay, { path, element, scroll: entry.scroll });
      }
    }
    return givenWay;
  }

  /**
   * Takes out the record made under `path` with the window alone scrolled, at `scroll`, which another stands for or
   * which no longer holds, and answers whether no record is left under the path.
   */
  takeSuperseded(path, scroll) {
    this.takeRecordAt(path, scroll);
    return (this.#recorded.get(path) ?? []).length === 0;
  }

  /**
   * Takes out the record made under `path` with the window alone scrolled, at `scroll`, and answers the {path, scroll,
   * isLeft} of it, `isLeft` where no record is left under the path; null where there is none, as where a record made
   * since has taken its place.
   */
  takeRecordAt(path, scroll) {
    const recorded = this.#recorded.get(path) ?? [];
    const at = natives.findIndex(recorded, isAtRestAt(scroll));
    if (at < 0) return null;
    const [taken] = natives.splice(recorded, at, 1);
    return { path, scroll: taken.scroll, isLeft: recorded.length === 0 };
  }

  /**
   * Takes out the record made under `path` with the window at `scroll` for `element`, which no longer holds, and answers
   * whether no record is left under the path.
   */
  takeRecordOf(path, scroll, element) {
    const recorded = this.#recorded.get(path) ?? [];
    const at = natives.findIndex(recorded, (entry) => entry.element === element && isAt(entry.scroll, scroll));
    if (at >= 0) natives.splice(recorded, at, 1);
    return recorded.length === 0;
  }

  /**
   * Notes that `path` was recorded with the window at `scroll`, for `element`, which read `text` and stood at `place`;
   * `isInWindowAlone` for one found with nothing but the window scrolled, with `box`, its viewport box, where it has
   * one, `frame`, the scroll of its frame's document, for one found with that scrolled, `rowText`, what its row read,
   * for a control that read as others did, `hit`, the point whose hit test found it, and `within`, the container that
   * it was found in, with its offsets then, for one found with a container scrolled.
   */
  note(
    path,
    scroll,
    text,
    place,
    element,
    { isInWindowAlone = false, box = null, frame = null, rowText, hit, within = null } = {},
  ) {
    const recorded = this.#recorded.get(path) ?? [];
    const entry = { scroll, frame, text, place, element, box, isInWindowAlone, rowText, hit };
    natives.push(recorded, entry);
    this.#recorded.set(path, recorded);
    if (within) this.#noteWithin(within, path, entry);
  }

  /** Notes the entry, recorded under `path`, as found in `within`'s container at its offsets. */
  #noteWithin({ container: scroller, scrollTop, scrollLeft }, path, entry) {
    const byOffsets = this.#within.get(scroller) ?? new Map();
    this.#within.set(scroller, byOffsets);
    const key = `${scrollTop}:${scrollLeft}`;
    const found = byOffsets.get(key) ?? [];
    natives.push(found, { path, entry });
    byOffsets.set(key, found);
  }

  /**
   * Whether a record made with the window elsewhere than `scroll`, with the container of `recipe` at its offsets, tells
   * under another path than `path` the item that `foundHere()` describes (as `foundNow` gives it), reading so and standing
   * there in the document: a container that shows one item under two paths at the same offsets deals its nodes by the
   * way it got there, as an editor's gutter deals its line numbers by the range that it drew, which depends on where the
   * container and the window were before. A lookup that puts the container at those offsets finds the item under one
   * path at most, and which one depends on the way there: the item is told by the record made first.
   */
  isRecordedElsewhereIn(path, scroll, recipe, foundHere) {
    const { container: scroller, scrollTop, scrollLeft } = recipe;
    const found = this.#within.get(scroller)?.get(`${scrollTop}:${scrollLeft}`) ?? [];
    const isStill = ({ path: at, entry }) => natives.includes(this.#recorded.get(at) ?? [], entry);
    const isThere = (named) => named.path !== path && !isAt(named.entry.scroll, scroll) && isStill(named);
    const there = natives.filter(found, isThere);
    if (there.length === 0) return false;
    const now = foundHere();
    return natives.some(there, ({ entry }) => entry.text === now.text && isSamePlace(entry.place, now.place));
  }

  /**
   * The records made with the window alone scrolled whose node the page has resized since, in its place: the node
   * stands under the record's path still, reads as it did, and stands where it stood in the document, but with another
   * size, as a block does whose height a list takes from the rows that it has measured so far, a while after they came
   * into view and after the scan read the block. Answers the {path, discoveryScrollX, discoveryScrollY, width, height}
   * of each, its size as it stands with the window at `scroll` now, which the record takes; a node that no longer holds
   * the record's hit point is left as it was recorded.
   */
  resizedSince(scroll) {
    const resized = [];
    for (const [path, recorded] of this.#recorded) {
      for (const entry of recorded) {
        const size = entry.box && attempt(() => resizedInPlace(entry, path, scroll), null);
        if (!size) continue;
        entry.box = { ...entry.box, ...size };
        natives.push(resized, { path, discoveryScrollX: entry.scroll.x, discoveryScrollY: entry.scroll.y, ...size });
      }
    }
    return resized;
  }

  /**
   * The {path, scroll, isLeft} of the record that `element` stands for, of a node that the page has dropped since and
   * put this one in the place of; the record is taken out. `element` is about to be recorded under `path` with the
   * window alone scrolled, at `scroll`, with its viewport box at `box`; the record is one made under that path, or
   * under `scanPath` for a node gone when it was recorded, with the window alone scrolled elsewhere. In its place is
   * where it stood in the document, or, for an element that stays where the window shows it, in the viewport. `isLeft`
   * where no other record has that path. Null where there is none: a list that the window virtualises mounts other
   * rows at the paths of those it unmounted, each at a place of its own. `element` need not read as the dropped node
   * did, as the roads that look for a dropped node's element must: the earlier record's path finds `element` now, which
   * may show another item (a counter keyed by its value, a row given to another item), and kept, that record would join
   * the dropped node's text or row to it. Taken out, it leaves `element`'s record to tell what stands there. A node
   * that the page keeps but has moved from under the path, as a list that takes a new item at its head moves each row
   * one place down, is dropped from that path as much: the path finds `element` there now. A dropped node that the
   * page took out with the part that held it, as a row given to another item, stands in the place of `element` where
   * what the page put in that part's place holds the place of the dropped node, on show now: the new row's control
   * may stand elsewhere in it, as beside a longer name.
   */
  takeReplaced(element, path, scanPath, scroll, box) {
    let isPinned;
    const pinned = () => (isPinned ??= attempt(() => isPinnedToWindow(element), false));
    const standsInPlace = (entry) => {
      const shift = { x: scroll.x - entry.scroll.x, y: scroll.y - entry.scroll.y };
      const there = shifted(entry.box, shift);
      if (isInPlaceOf(there, box)) return true;
      if (isInPlaceOf(entry.box, box) && pinned()) return true;
      if (entry.element.isConnected) return false;
      return attempt(() => isInGivenPlace(entry.element, element, pinned() ? entry.box : there), false);
    };
    let taken;
    const isReplaced = (entry) =>
      entry.box &&
      entry.element !== element &&
      (!entry.element.isConnected || taken === path) &&
      !isAt(entry.scroll, scroll) &&
      standsInPlace(entry);
    for (taken of new Set([path, scanPath])) {
      const recorded = this.#recorded.get(taken) ?? [];
      const at = natives.findIndex(recorded, isReplaced);
      if (at < 0) continue;
      const [replaced] = natives.splice(recorded, at, 1);
      return { path: taken, scroll: replaced.scroll, isLeft: recorded.length === 0 };
    }
    return null;
  }

  /**
   * Whether the record of `element` made with the window alone scrolled, wherever it was, names `path` and read `text`:
   * it tells the element, which a position records anew where it stands with another box.
   */
  ownRecordTells(element, path, text) {
    const recorded = this.#elements.get(element);
    return !!recorded && recorded.path === path && recorded.text === text;
  }

  /**
   * Notes that `element` was recorded under `path` with the window alone scrolled, at `scroll`, with `box`, reading
   * `text`.
   */
  noteElement(element, path, scroll, box, text) {
    this.#elements.set(element, { path, scroll, box, text });
  }

  /**
   * The {path, scroll} of the record of `element`, whose box is `box` with the window at `scroll` now, where that
   * record was made with the window elsewhere and the element's box has changed since, both in the viewport and in the
   * document: a block whose height a list takes from the rows measured so far grows as the scan goes on, and a row
   * that a list moves down by taking an item at its head stands elsewhere, under another path too. Null where the
   * record still tells the element's box, or there is none: a row that a list virtualised over the window mounts at a
   * path of its own at each scroll stands where it stood, and its record holds with the window where it was made.
   */
  changedSince(element, scroll, box) {
    const recorded = this.#elements.get(element);
    if (!recorded || !box || isAt(recorded.scroll, scroll)) return null;
    const inDocument = ({ x, y, width, height }, at) => ({ x: x + at.x, y: y + at.y, width, height });
    if (isSameBox(recorded.box, box)) return null;
    if (isSameBox(inDocument(recorded.box, recorded.scroll), inDocument(box, scroll))) return null;
    return recorded;
  }
}

/**
 * Whether one of the `recorded` entries read as the element that `found()` describes, in a row that read as its row
 * does where the entry's control read as others did, and stood where it stands. The row is read only where all else
 * agrees.
 */
function readsAsFound(recorded, found) {
  const now = found();
  return natives.some(
    recorded,
    (entry) => entry.text === now.text && isSamePlace(entry.place, now.place) && isInItsRow(entry, now),
  );
}

/** Whether the element of which `now` is what `foundNow` gives stands in a row that reads as the entry's did. */
const isInItsRow = (entry, now) => entry.rowText === undefined || entry.rowText === now.rowText();

/**
 * Whether what `foundNow` gives of the element that a record's path finds now is what the record told: it reads so,
 * stands where it stood in the document, and, for a control that read as others did, in a row that reads as its did.
 */
const standsAsRecorded = (entry, now) =>
  (entry.text || "") === (now.text || "") && isSamePlace(entry.place, now.place) && isInItsRow(entry, now);

const shifted = ({ x, y, width, height }, by) => ({ x: x - by.x, y: y - by.y, width, height });

/**
 * The {width, height} that the element of a record made with the window alone scrolled has now, with the window at
 * `scroll`, where the page has resized it in its place since, as `resizedSince` tells it; else null.
 */
function resizedInPlace({ element, box, scroll: at, text, hit }, path, scroll) {
  if (!element.isConnected) return null;
  // The box first: it is read for every record, and the path and the text only for a node that it says was resized.
  const now = roundedBox(inScannedViewport(boxOf(element), element.ownerDocument));
  const there = shifted(now, { x: at.x - scroll.x, y: at.y - scroll.y });
  if (!isSamePlace(box, there) || isSameSize(box, there)) return null;
  if (hit && !isWithinBox({ ...hit, width: 0, height: 0 }, there)) return null;
  if (resolveElementPath(path) !== element) return null;
  if ((elementText(element) || "") !== (text || "")) return null;
  return { width: now.width, height: now.height };
}

/** Whether a record was made with the window alone scrolled, and at `scroll`. */
const isAtRestAt = (scroll) => (entry) => entry.box && isAt(entry.scroll, scroll);

const isSameFrameScroll = (first, second) => (first && second ? isAt(first, second) : first === second);

/**
 * The scroll {x, y} of the same-origin frame's document that the scan had moved from where it rested when it found an
 * element, as the element's record names it under `discoveryFrames`; null where it had not. `found` gives the
 * {container, scrollTop, scrollLeft, rest} of the container that was being scrolled then, as a recipe does, or is null.
 */
export function frameScrollOf(found) {
  const { container: scroller, scrollTop, scrollLeft, rest } = found ?? {};
  if (!scroller || !rest || !attempt(() => frameScrolledBy(scroller), null)) return null;
  return scrollTop === rest.scrollTop && scrollLeft === rest.scrollLeft ? null : { x: scrollLeft, y: scrollTop };
}

/**
 * What takes `path` within one batch or position: the path itself, or with the scroll of the frame's document where
 * the element was found with that scrolled, `frame` as `frameScrollOf` gives it.
 */
export const takenKeyOf = (path, frame) => (frame ? `${path}\n${frame.x},${frame.y}` : path);

/**
 * Whether a box stands in the place of another, on each axis aligned with it at its start, its end or its middle: a
 * counter whose text grows keeps the edge that it is aligned by.
 */
function isInPlaceOf(first, second) {
  const isAligned = (start, size) =>
    isNearPx(first[start], second[start]) ||
    isNearPx(first[start] + first[size], second[start] + second[size]) ||
    isNearPx(first[start] + first[size] / 2, second[start] + second[size] / 2);
  return isAligned("x", "width") && isAligned("y", "height");
}

/** The parent element, or the host of the shadow root: for a node that the page has taken out of its document too. */
const heldBy = (node) => {
  const parent = parentNodeOf(node);
  return isShadowRoot(parent) ? parent.host : parentOf(node);
};

/**
 * Whether the page has put what holds `element` in the place of the part that it took `dropped` out with: the element
 * as many levels up from `element` as that part's top is from `dropped`, of the same tag, holds `box`, the viewport
 * box that `dropped` would have now where it was found, and that box is on show. A list that gives a row to another
 * item puts a row there, whose nodes may stand elsewhere within it than the dropped row's did; a list that the window
 * virtualises mounts a row at that path at a place of its own, and the place of one that it unmounted above is out of
 * view.
 */
function isInGivenPlace(dropped, element, box) {
  if (!isInView(box)) return false;
  let top = dropped;
  let holder = element;
  for (let parent = heldBy(top); parent; parent = heldBy(top)) {
    top = parent;
    holder = heldBy(holder);
    if (!holder) return false;
  }
  if (top === dropped || tagOf(top) !== tagOf(holder)) return false;
  return isWithinBox(box, inScannedViewport(boxOf(holder), holder.ownerDocument));
}

const isInView = ({ x, y, width, height }) =>
  x + width / 2 >= 0 && x + width / 2 < window.innerWidth && y + height / 2 >= 0 && y + height / 2 < window.innerHeight;

const isWithinBox = (inner, outer) =>
  inner.x >= outer.x - PLACE_TOLERANCE_PX &&
  inner.y >= outer.y - PLACE_TOLERANCE_PX &&
  inner.x + inner.width <= outer.x + outer.width + PLACE_TOLERANCE_PX &&
  inner.y + inner.height <= outer.y + outer.height + PLACE_TOLERANCE_PX;

/** Whether the element, or what holds it, is fixed to the window or sticks to it: the window's scroll does not move it. */
function isPinnedToWindow(element) {
  for (let node = element; node && node !== document.documentElement; node = flatParentOf(node)) {
    const { position } = styleOf(node);
    if (position === "fixed" || position === "sticky") return true;
  }
  return false;
}

/**
 * Where a box of the scanned document's viewport stands in the document, with the window at `scroll`, and, for one
 * found in a container scrolled from where it rested, where it stands with the container at rest.
 */
export function placeInDocument(box, scroll, recipe = null) {
  const shift = recipe?.rest
    ? { x: recipe.scrollLeft - recipe.rest.scrollLeft, y: recipe.scrollTop - recipe.rest.scrollTop }
    : { x: 0, y: 0 };
  return box ? { x: box.x + scroll.x + shift.x, y: box.y + scroll.y + shift.y } : null;
}

/**
 * What a record of the element made now would tell of it, as `mayTake` compares it: the text that names it, where it
 * stands in the document with the window at `scroll` and the container of `recipe`, if any, where it rested, or null
 * where that is not known, and `rowText()`, what its row reads, by `rows` (a ContainerRows of the page as it stands),
 * or undefined where that cannot be read. The box is the one that an unchanged container showed where the element was
 * found, as its record gives it.
 */
export function foundNow(element, scroll, recipe = null, rows = null) {
  const box =
    recipe?.viewportRect && !recipe.isStale
      ? recipe.viewportRect
      : attempt(() => inScannedViewport(boxOf(element), element.ownerDocument), null);
  const text = attempt(() => elementText(element));
  let row = null;
  const readRow = () => (rows ? attempt(() => rows.ofPage().textOf(element) || undefined, undefined) : undefined);
  return { text, place: placeInDocument(box, scroll, recipe), rowText: () => (row ??= { text: readRow() }).text };
}
