// How a value appears: whether it is painted, its heading, its font and its boxes.
//
// Boxes are in unscrolled layout space: client coordinates plus the scroll offsets of the window and of every scrolled
// ancestor. So a text keeps its coordinates however the page is scrolled, and the rows of a virtual list get theirs in
// content order. A read that the page makes fail answers undefined.

import {
  attempt,
  boxOf,
  cached,
  hasExtent,
  isShadowRoot,
  parentOf,
  styleOf,
  tagOf,
} from "../../browser_assets/js/common/dom.js";
import { scrollPosition } from "../../browser_assets/js/common/scrolling.js";
import { isHeading } from "../../browser_assets/js/common/text.js";
import { roleOf } from "./nodes.js";
import { withoutUndefined } from "./output.js";

const DEFAULT_HEADING_LEVEL = 2;
const BOLD_WEIGHT = 600;
const CLIP_TOLERANCE_PX = 1;
const CLIPPING_OVERFLOW = /hidden|auto|scroll|clip/;
const UNKNOWN_PAINT_CONTEXT = { dx: 0, dy: 0 };

export const isFlexOrGrid = (style) => /^(inline-)?(flex|grid)$/.test(style.display);

/** The parent in the tree that is laid out. */
function flatParentOf(element) {
  return (
    element.assignedSlot ?? parentOf(element) ?? (isShadowRoot(element.parentNode) ? element.parentNode.host : null)
  );
}

function headingLevelOf(element) {
  if (isHeading(element)) return Number(tagOf(element)[1]);
  if (roleOf(element) !== "heading") return null;
  const level = parseInt(element.getAttribute("aria-level"), 10);
  return level >= 1 && level <= 6 ? level : DEFAULT_HEADING_LEVEL;
}

function positive(cssValue) {
  const number = parseFloat(cssValue);
  return Number.isFinite(number) && number > 0 ? number : undefined;
}

const fold = ({ left, top, right, bottom }, { dx, dy }) => [left + dx, top + dy, right + dx, bottom + dy];

function union(boxes) {
  return boxes.reduce((a, b) => ({
    left: Math.min(a.left, b.left),
    top: Math.min(a.top, b.top),
    right: Math.max(a.right, b.right),
    bottom: Math.max(a.bottom, b.bottom),
  }));
}

function escapes([left, top, right, bottom], [minLeft, minTop, maxRight, maxBottom]) {
  return Math.max(minLeft - left, minTop - top, right - maxRight, bottom - maxBottom) > CLIP_TOLERANCE_PX;
}

/** Valid while nothing is scrolled and the DOM is unchanged. */
export class Presentation {
  #range = document.createRange();
  #styles = new Map();
  #suppressed = new Map();
  #headings = new Map();
  #paintContexts = new Map();
  #explicitGaps = new Map();

  fontSize(element) {
    return attempt(() => positive(this.#style(element).fontSize));
  }

  /** The {element, level} of the heading that `element` is or lies in. */
  heading(element) {
    return attempt(() => this.#heading(element) ?? undefined);
  }

  /** The same for the heading inside `element`, when there is exactly one. */
  soleHeadingWithin(element) {
    const headings = attempt(
      () => [...element.querySelectorAll("h1,h2,h3,h4,h5,h6,[role]")].filter(headingLevelOf),
      [],
    );
    return headings.length === 1 ? this.heading(headings[0]) : undefined;
  }

  /** Whether `element` takes part in painting, in the viewport or not. Where it has no box, `textNode` decides. */
  rendered(element, textNode) {
    return attempt(() => {
      const { display, visibility } = this.#style(element);
      if (this.#isSuppressed(element) || visibility === "hidden" || visibility === "collapse") return false;
      if (element.checkVisibility && display !== "contents") {
        return Boolean(element.checkVisibility({ opacityProperty: true, visibilityProperty: true }));
      }
      return textNode && this.#lineBoxes(textNode).some(({ width, height }) => width > 0 && height > 0);
    });
  }

  /** [left, top, right, bottom], unless the element's box is empty. */
  quad(element) {
    return attempt(() => {
      const box = boxOf(element);
      return hasExtent(box) ? fold(box, this.#paintContext(element)) : undefined;
    });
  }

  /** The "rect" of a text in `carrier`. */
  rect(carrier, fontSize) {
    const quad = fontSize && this.quad(carrier);
    if (!quad) return undefined;
    const [left, top, right, bottom] = quad;
    return { top, right, bottom, left, fontSize, explicitGap: this.#hasExplicitGap(parentOf(carrier)) };
  }

  /** The "paint" of a text in `carrier`. A line break has no `textNode`. */
  paint(carrier, textNode) {
    return attempt(() => {
      const context = this.#paintContext(carrier);
      const lines = textNode ? this.#lineBoxes(textNode).filter(hasExtent) : [];
      const textRect = lines.length > 0 ? fold(union(lines), context) : undefined;
      const { fontWeight, fontStyle } = this.#style(carrier);
      const paint = withoutUndefined({
        textRect,
        clipped: (textRect && this.#isClipped(textRect, carrier)) || undefined,
        anchor: context.anchor,
        style: (parseFloat(fontWeight) >= BOLD_WEIGHT ? "b" : "") + (fontStyle === "italic" ? "i" : "") || undefined,
      });
      return Object.keys(paint).length > 0 ? paint : undefined;
    });
  }

  #style(element) {
    return cached(this.#styles, element, styleOf);
  }

  #lineBoxes(textNode) {
    this.#range.selectNodeContents(textNode);
    return [...this.#range.getClientRects()];
  }

  #heading(element) {
    if (!element) return null;
    return cached(this.#headings, element, () => {
      const level = headingLevelOf(element);
      return level ? { element, level } : this.#heading(flatParentOf(element));
    });
  }

  /** Whether the element or an ancestor keeps its whole subtree from being painted. */
  #isSuppressed(element) {
    if (!element) return false;
    return cached(this.#suppressed, element, () => {
      if (this.#isSuppressed(flatParentOf(element))) return true;
      const { display, contentVisibility, opacity } = this.#style(element);
      return display === "none" || contentVisibility === "hidden" || parseFloat(opacity) === 0;
    });
  }

  #hasExplicitGap(parent) {
    const hasGap = (style) => isFlexOrGrid(style) && Boolean(positive(style.columnGap) ?? positive(style.rowGap));
    return (
      parent !== null && cached(this.#explicitGaps, parent, () => attempt(() => hasGap(this.#style(parent)), false))
    );
  }

  /** A box that clips its own text, as with an ellipsis, does not count. */
  #isClipped(textRect, carrier) {
    const parent = flatParentOf(carrier);
    const clipper = parent && this.#paintContext(parent).clipper;
    return clipper && escapes(textRect, fold(boxOf(clipper), this.#paintContext(clipper)));
  }

  /** {dx, dy, anchor, clipper}: the offsets into layout space, the pinning, and the nearest box that may clip. */
  #paintContext(element) {
    const measure = () => {
      const { dx, dy, anchor, clipper } = this.#paintContextWithin(flatParentOf(element));
      const { position, overflowX, overflowY } = this.#style(element);
      return {
        dx,
        dy,
        anchor: position === "fixed" || (position === "sticky" && !anchor) ? position : anchor,
        clipper: CLIPPING_OVERFLOW.test(overflowX + overflowY) ? element : clipper,
      };
    };
    return cached(this.#paintContexts, element, () => attempt(measure, UNKNOWN_PAINT_CONTEXT));
  }

  #paintContextWithin(parent) {
    if (!parent) {
      const { x, y } = scrollPosition(false);
      return { dx: Number(x) || 0, dy: Number(y) || 0 };
    }
    const context = this.#paintContext(parent);
    // The offsets of the scrolling element are the window's, which are counted already.
    if (parent === document.scrollingElement) return context;
    return {
      ...context,
      dx: context.dx + (Number(parent.scrollLeft) || 0),
      dy: context.dy + (Number(parent.scrollTop) || 0),
    };
  }
}
