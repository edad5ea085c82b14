// What the scan has recorded under each path, and with the window where: a list that the window virtualises mounts
// further down, at the paths of the rows that it has unmounted above, other rows, which are other elements. A path is
// taken for one window scroll, and by what stood there: an element that reads as the one recorded there and stands in
// the document where that one stood is the same, whichever node shows it. And what the scan recorded of each element
// with the window alone scrolled, whose box a later position may find changed.

import { natives } from "../common/natives.js";
import { container } from "../common/container.js";
import { attempt, boxOf, inScannedViewport, renderedTextOf } from "../common/dom.js";
import { isAt } from "../common/scrolling.js";
import { elementText } from "./element_text.js";

const PLACE_TOLERANCE_PX = 2;

const isNearPx = (first, second) => Math.abs(first - second) <= PLACE_TOLERANCE_PX;
const isSamePlace = (first, second) =>
  !first || !second || (isNearPx(first.x, second.x) && isNearPx(first.y, second.y));
const isSameBox = (first, second) =>
  isSamePlace(first, second) && isNearPx(first.width, second.width) && isNearPx(first.height, second.height);

export class RecordedPaths {
  /** Path to the list of {scroll, text, place} recorded under it, kept by the page for the whole scan. */
  #recorded = (container().__v2RecordedPaths__ ??= new Map());
  /** Element to the {path, scroll, box} of its record, for those found with the window alone scrolled. */
  #elements = (container().__v2RecordedElements__ ??= new WeakMap());

  /**
   * Whether an element found with the window at `scroll` may be recorded under `path`, which an earlier record of the
   * scan has: only where each record there was made with the window elsewhere, and stood elsewhere in the document or
   * read otherwise. `found()` answers {text, place} of the element, `place` being where it stands in the document, or
   * null where that is not known. A path that the scan has seen without recording it stays taken.
   */
  mayTake(path, scroll, found) {
    const recorded = this.#recorded.get(path);
    if (!recorded || natives.some(recorded, (entry) => isAt(entry.scroll, scroll))) return false;
    const { text, place } = found();
    return !natives.some(recorded, (entry) => entry.text === text && isSamePlace(entry.place, place));
  }

  /** Notes that `path` was recorded with the window at `scroll`, for an element that read `text` and stood at `place`. */
  note(path, scroll, text, place) {
    const recorded = this.#recorded.get(path) ?? [];
    natives.push(recorded, { scroll, text, place });
    this.#recorded.set(path, recorded);
  }

  /** Notes that `element` was recorded under `path` with the window alone scrolled, at `scroll`, with `box`. */
  noteElement(element, path, scroll, box) {
    this.#elements.set(element, { path, scroll, box });
  }

  /**
   * The {path, scroll} of the record of `element`, whose box is `box` with the window at `scroll` now, where that
   * record was made with the window elsewhere and the element's box has changed since, both in the viewport and in the
   * document: a block whose height a list takes from the rows measured so far grows as the scan goes on. Null where the
   * record still tells the element's box, or there is none.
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
 * What a record of the element made now would tell of it, as `mayTake` compares it: the text that names it, and where
 * it stands in the document with the window at `scroll` and the container of `recipe`, if any, where it rested. The
 * box is the one that an unchanged container showed where the element was found, as its record gives it.
 */
export function foundNow(element, scroll, recipe = null) {
  const box =
    recipe?.viewportRect && !recipe.isStale
      ? recipe.viewportRect
      : attempt(() => inScannedViewport(boxOf(element), element.ownerDocument), null);
  const text = attempt(() => elementText(element, renderedTextOf(element)));
  return { text, place: placeInDocument(box, scroll, recipe) };
}
