// How a value appears: whether it is painted, its heading, its font and its boxes. A read that the page makes fail
// answers undefined.

import { natives } from "../../browser_assets/js/common/natives.js";
import { attempt, hasExtent, isShadowRoot, parentOf } from "../../browser_assets/js/common/dom.js";
import { Appearance, fold, headingLevelOf } from "./appearance.js";

/** The parent in the tree that is laid out. */
function flatParentOf(element) {
  return (
    element.assignedSlot ?? parentOf(element) ?? (isShadowRoot(element.parentNode) ? element.parentNode.host : null)
  );
}

function union(boxes) {
  return natives.reduce(boxes, (a, b) => ({
    left: Math.min(a.left, b.left),
    top: Math.min(a.top, b.top),
    right: Math.max(a.right, b.right),
    bottom: Math.max(a.bottom, b.bottom),
  }));
}

/** Valid while nothing is scrolled and the DOM is unchanged. */
export class Presentation {
  #range = document.createRange();
  #appearances = new Map();

  fontSize(element) {
    return attempt(() => this.#of(element).font.size);
  }

  /** The {element, level} of the heading that `element` is or lies in. */
  heading(element) {
    return attempt(() => this.#of(element).heading) || undefined;
  }

  /** The same for the heading inside `element`, when there is exactly one. */
  soleHeadingWithin(element) {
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
    const hasArea = ({ width, height }) => width > 0 && height > 0;
    const byLines = () => (textNode && natives.some(this.#lineBoxes(textNode), hasArea)) || undefined;
    return attempt(() => this.#of(element).isVisible ?? byLines());
  }

  /** [left, top, right, bottom], unless the element's box is empty. */
  quad(element) {
    const box = attempt(() => this.#of(element).box);
    return box?.hasExtent ? box.quad : undefined;
  }

  /** The "rect" of a text in `carrier`. */
  rect(carrier, fontSize) {
    const quad = fontSize && this.quad(carrier);
    if (!quad) return undefined;
    const [left, top, right, bottom] = quad;
    const explicitGap = attempt(() => this.#of(parentOf(carrier))?.hasGap) ?? false;
    return { top, right, bottom, left, fontSize, explicitGap };
  }

  /** The "paint" of a text in `carrier`. A line break has no `textNode`. */
  paint(carrier, textNode) {
    return attempt(() => {
      const appearance = this.#of(carrier);
      const { paintContext, font } = appearance;
      const lines = textNode ? natives.filter(this.#lineBoxes(textNode), hasExtent) : [];
      const paint = {};
      if (lines.length > 0) paint.textRect = fold(union(lines), paintContext);
      if (paint.textRect && appearance.isClipped(paint.textRect)) paint.clipped = true;
      if (paintContext.anchor) paint.anchor = paintContext.anchor;
      if (font.style) paint.style = font.style;
      return Object.keys(paint).length > 0 ? paint : undefined;
    });
  }

  #of(element) {
    if (!element) return null;
    let appearance = this.#appearances.get(element);
    if (!appearance) {
      appearance = new Appearance(element, this.#of(flatParentOf(element)));
      this.#appearances.set(element, appearance);
    }
    return appearance;
  }

  #lineBoxes(textNode) {
    this.#range.selectNodeContents(textNode);
    const boxes = this.#range.getClientRects();
    // Iterating the list costs more than measuring it.
    return boxes.length === 1 ? [boxes[0]] : [...boxes];
  }
}
