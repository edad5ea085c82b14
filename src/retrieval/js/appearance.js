// The facts of style and layout about one element, each read once however many texts depend on it.
//
// Boxes are in unscrolled layout space: client coordinates plus the scroll offsets of the window and of every scrolled
// ancestor. So a text keeps its coordinates however the page is scrolled, and the rows of a virtual list get theirs in
// content order.

import { natives } from "../../browser_assets/js/common/natives.js";
import { boxOf, styleOf, tagOf } from "../../browser_assets/js/common/dom.js";
import { scrollPosition } from "../../browser_assets/js/common/scrolling.js";
import { roleOf } from "./nodes.js";

const DEFAULT_HEADING_LEVEL = 2;
const BOLD_WEIGHT = 600;
const CLIP_TOLERANCE_PX = 1;
const CLIPPING_OVERFLOW = /hidden|auto|scroll|clip/;
/** Only a scroll container has scroll offsets: one whose overflow is visible or clip on both axes stands at 0. */
const SCROLLING_OVERFLOW = /hidden|auto|scroll/;
const VISIBILITY_OPTIONS = { opacityProperty: true, visibilityProperty: true };
const UNKNOWN_PAINT_CONTEXT = { dx: 0, dy: 0, scrolls: true };

const FLEX_OR_GRID = new Set(["flex", "inline-flex", "grid", "inline-grid"]);

export const isFlexOrGrid = (style) => FLEX_OR_GRID.has(style.display);

const HEADING_LEVELS = new Map([
  ["h1", 1],
  ["h2", 2],
  ["h3", 3],
  ["h4", 4],
  ["h5", 5],
  ["h6", 6],
]);

export function headingLevelOf(element) {
  const level = HEADING_LEVELS.get(tagOf(element));
  if (level) return level;
  if (roleOf(element) !== "heading") return null;
  const ariaLevel = parseInt(natives.getAttribute(element, "aria-level"), 10);
  return ariaLevel >= 1 && ariaLevel <= 6 ? ariaLevel : DEFAULT_HEADING_LEVEL;
}

function positive(cssValue) {
  const number = parseFloat(cssValue);
  return Number.isFinite(number) && number > 0 ? number : undefined;
}

export const fold = ({ left, top, right, bottom }, { dx, dy }) => [left + dx, top + dy, right + dx, bottom + dy];

function escapes([left, top, right, bottom], [minLeft, minTop, maxRight, maxBottom]) {
  return Math.max(minLeft - left, minTop - top, right - maxRight, bottom - maxBottom) > CLIP_TOLERANCE_PX;
}

function fontStyleOf({ fontWeight, fontStyle }) {
  return (parseFloat(fontWeight) >= BOLD_WEIGHT ? "b" : "") + (fontStyle === "italic" ? "i" : "") || undefined;
}

function windowPaintContext() {
  const { x, y } = scrollPosition(false);
  return { dx: Number(x) || 0, dy: Number(y) || 0 };
}

/** `parent` is the appearance of the element's parent in the tree that is laid out. */
export class Appearance {
  #element;
  #parent;
  #style;
  #heading;
  #isSuppressed;
  #isVisible;
  #font;
  #box;
  #hasGap;
  #paintContext;
  #paintContextWithin;
  /** The computed `overflow`, once the paint context has read it. */
  #overflow;

  constructor(element, parent) {
    this.#element = element;
    this.#parent = parent;
  }

  get style() {
    return (this.#style ??= styleOf(this.#element));
  }

  /** {size, style} */
  get font() {
    return (this.#font ??= { size: positive(this.style.fontSize), style: fontStyleOf(this.style) });
  }

  /**
   * Reads now the style that the getters answer from for a text in the element: its font, whether it is painted where
   * `withVisibility`, and how its box is placed where `withPlacement`. What fails to read is left to them.
   */
  readStyle(withVisibility, withPlacement) {
    const { size } = this.font;
    if (withVisibility) this.#isVisible ??= this.#checkVisibility();
    if (withPlacement) this.#readPaintContext();
    return size;
  }

  /** {element, level}, or false outside any heading. */
  get heading() {
    if (this.#heading === undefined) {
      const level = headingLevelOf(this.#element);
      this.#heading = level ? { element: this.#element, level } : (this.#parent?.heading ?? false);
    }
    return this.#heading;
  }

  /** Whether the element or an ancestor keeps its whole subtree from being painted. */
  get isSuppressed() {
    const suppresses = (style) =>
      style.display === "none" || style.contentVisibility === "hidden" || parseFloat(style.opacity) === 0;
    return (this.#isSuppressed ??= this.#parent?.isSuppressed || suppresses(this.style));
  }

  /** Undefined for an element without a box of its own. */
  get isVisible() {
    return (this.#isVisible ??= this.#checkVisibility());
  }

  get hasGap() {
    const hasGap = (style) => isFlexOrGrid(style) && Boolean(positive(style.columnGap) ?? positive(style.rowGap));
    return (this.#hasGap ??= hasGap(this.style));
  }

  /** {quad, hasExtent} */
  get box() {
    if (!this.#box) {
      const quad = fold(boxOf(this.#element), this.paintContext);
      this.#box = { quad, hasExtent: quad[0] !== quad[2] || quad[1] !== quad[3] };
    }
    return this.#box;
  }

  /** {dx, dy, anchor, clipper}: the offsets into layout space, the pinning, and the nearest box that may clip. */
  get paintContext() {
    if (!this.#paintContext) this.#readPaintContext();
    return this.#paintContext;
  }

  /** The computed `overflow-y`, where the paint context has told it already; else undefined. */
  get knownOverflowY() {
    const overflow = this.#overflow;
    // The shorthand reads "x y", or "x" where both are the same.
    const gap = overflow === undefined ? -1 : natives.indexOf(overflow, " ");
    return gap < 0 ? overflow : natives.slice(overflow, gap + 1);
  }

  /** A box that clips its own text, as with an ellipsis, does not count. */
  isClipped(textRect) {
    const clipper = this.#parent?.paintContext.clipper;
    return clipper !== undefined && escapes(textRect, clipper.box.quad);
  }

  #checkVisibility() {
    // The browser's answer covers display, opacity and visibility and every ancestor's content-visibility, so that
    // only the element's own content-visibility, which hides what it holds, is left to read. A no is looked into:
    // an element shown as its contents has no box of its own, and so no answer.
    const isChecked = this.#element.checkVisibility?.(VISIBILITY_OPTIONS);
    if (isChecked) return this.style.contentVisibility !== "hidden";
    if (this.isSuppressed) return false;
    if (natives.includes(["hidden", "collapse"], this.style.visibility)) return false;
    return this.#element.checkVisibility && this.style.display !== "contents" ? false : undefined;
  }

  #readPaintContext() {
    if (this.#paintContext) return;
    try {
      this.#paintContext = this.#measurePaintContext();
    } catch {
      this.#paintContext = UNKNOWN_PAINT_CONTEXT;
    }
  }

  #measurePaintContext() {
    const { dx, dy, anchor, clipper } = this.#parent ? this.#parent.#contextOfChildren() : windowPaintContext();
    const { position, overflow } = this.style;
    this.#overflow = overflow;
    // Most elements let what they hold overflow, which neither clips nor scrolls.
    const isContained = overflow !== "visible";
    return {
      dx,
      dy,
      anchor: position === "fixed" || (position === "sticky" && !anchor) ? position : anchor,
      clipper: isContained && natives.test(CLIPPING_OVERFLOW, overflow) ? this : clipper,
      scrolls: isContained && natives.test(SCROLLING_OVERFLOW, overflow),
    };
  }

  #contextOfChildren() {
    // The offsets of the scrolling element are the window's, which are counted already.
    if (this.#paintContextWithin) return this.#paintContextWithin;
    if (!this.paintContext.scrolls || this.#element === document.scrollingElement) return this.paintContext;
    return (this.#paintContextWithin ??= {
      ...this.paintContext,
      dx: this.paintContext.dx + (Number(this.#element.scrollLeft) || 0),
      dy: this.paintContext.dy + (Number(this.#element.scrollTop) || 0),
    });
  }
}
