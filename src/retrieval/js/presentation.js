// How a value appears: whether it is painted, its heading, its font and its boxes. A read that the page makes fail
// answers undefined.

import { natives } from "../../browser_assets/js/common/natives.js";
import { attempt, hasExtent, parentOf } from "../../browser_assets/js/common/dom.js";
import { Appearance, fold, headingLevelOf } from "./appearance.js";
import { shownParentOf } from "./nodes.js";

/**
 * The union of the boxes in `boxes` that have an extent, as {left, top, right, bottom}; undefined where none has.
 * `boxes` is what `getClientRects()` answers, read by index.
 */
function unionOf(boxes) {
  let union;
  for (let index = 0; index < boxes.length; index++) {
    const box = boxes[index];
    if (!hasExtent(box)) continue;
    if (!union) union = { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
    else {
      union.left = Math.min(union.left, box.left);
      union.top = Math.min(union.top, box.top);
      union.right = Math.max(union.right, box.right);
      union.bottom = Math.max(union.bottom, box.bottom);
    }
  }
  return union;
}

/**
 * Valid while nothing is scrolled and the DOM is unchanged. A capture asks this for every text of the page, so its
 * reads are guarded in place rather than through callbacks.
 */
export class Presentation {
  #range = document.createRange();
  #appearances = new Map();
  /** Each text asks about its carrier several times in a row. */
  #lastElement;
  #lastAppearance;

  /**
   * Reads ahead the style that a text in `carrier` is presented by, its box and its parent's spacing where `isPlaced`,
   * and whether it is painted unless `isUnrendered`. A capture reads the styles of all its texts before any of their
   * boxes: each kind of read costs far less in a run of its own than the two taken in turn.
   */
  readStyleOf(carrier, isPlaced, isUnrendered) {
    try {
      const fontSize = this.#of(carrier).readStyle(!isUnrendered, isPlaced);
      // Read for `rect`, which asks it only of a text with a font size.
      if (isPlaced && fontSize) this.#of(parentOf(carrier))?.hasGap;
    } catch {
      // Left to the questions that follow.
    }
  }

  fontSize(element) {
    try {
      return this.#of(element).font.size;
    } catch {
      return undefined;
    }
  }

  /** The {element, level} of the heading that `element` is or lies in. */
  heading(element) {
    try {
      return this.#of(element).heading || undefined;
    } catch {
      return undefined;
    }
  }

  /** The same for the heading inside `element`, when there is exactly one. */
  soleHeadingWithin(element) {
    if (element.childElementCount === 0) return undefined;
    const headings = attempt(
      () => natives.filter([...natives.querySelectorAll(element, "h1,h2,h3,h4,h5,h6,[role]")], headingLevelOf),
      [],
    );
    return headings.length === 1 ? this.heading(headings[0]) : undefined;
  }

  /**
   * Whether `element` takes part in painting, in the viewport or not. Where it has no box, a line box of `textNode`
   * with an area says yes; without one the answer is unknown.
   */
  rendered(element, textNode) {
    try {
      const isVisible = this.#of(element).isVisible;
      if (isVisible !== undefined) return isVisible;
      if (!textNode) return undefined;
      const boxes = this.#lineBoxes(textNode);
      for (let index = 0; index < boxes.length; index++) {
        if (boxes[index].width > 0 && boxes[index].height > 0) return true;
      }
      return undefined;
    } catch {
      return undefined;
    }
  }

  /** [left, top, right, bottom], unless the element's box is empty. */
  quad(element) {
    let box;
    try {
      box = this.#of(element).box;
    } catch {
      return undefined;
    }
    return box?.hasExtent ? box.quad : undefined;
  }

  /** The "rect" of a text in `carrier`. */
  rect(carrier, fontSize) {
    const quad = fontSize && this.quad(carrier);
    if (!quad) return undefined;
    const [left, top, right, bottom] = quad;
    let explicitGap;
    try {
      explicitGap = this.#of(parentOf(carrier))?.hasGap;
    } catch {
      // Told as no gap.
    }
    return { top, right, bottom, left, fontSize, explicitGap: explicitGap ?? false };
  }

  /** The "paint" of a text in `carrier`. A line break has no `textNode`. */
  paint(carrier, textNode) {
    try {
      const appearance = this.#of(carrier);
      const { paintContext, font } = appearance;
      const lines = textNode ? unionOf(this.#lineBoxes(textNode)) : undefined;
      const paint = {};
      let isEmpty = true;
      if (lines) {
        paint.textRect = fold(lines, paintContext);
        if (appearance.isClipped(paint.textRect)) paint.clipped = true;
        isEmpty = false;
      }
      if (paintContext.anchor) {
        paint.anchor = paintContext.anchor;
        isEmpty = false;
      }
      if (font.style) {
        paint.style = font.style;
        isEmpty = false;
      }
      return isEmpty ? undefined : paint;
    } catch {
      return undefined;
    }
  }

  /** The computed `overflow-y` of `element`, where what was read of it tells; else undefined. Reads nothing. */
  knownOverflowY(element) {
    return this.#appearances.get(element)?.knownOverflowY;
  }

  #of(element) {
    if (!element) return null;
    if (element === this.#lastElement) return this.#lastAppearance;
    let appearance = this.#appearances.get(element);
    if (!appearance) {
      appearance = new Appearance(element, this.#of(shownParentOf(element)));
      this.#appearances.set(element, appearance);
    }
    this.#lastElement = element;
    this.#lastAppearance = appearance;
    return appearance;
  }

  /** The line boxes of a text node, as a list to read by index. */
  #lineBoxes(textNode) {
    this.#range.selectNodeContents(textNode);
    return this.#range.getClientRects();
  }
}
