// Tells what a position's sweep of its scroll containers put on show of itself, as a scroll area does that shows its own
// overlay scroll bar while it is scrolled and hides it a while after the last scroll.

import { natives } from "../common/natives.js";
import { isShownWithin } from "../common/container.js";
import { attempt, hasExtent, viewportBoxOf } from "../common/dom.js";

const overlaps = (first, second) =>
  first.left < second.right && second.left < first.right && first.top < second.bottom && second.top < first.bottom;

/**
 * The page as the position found it before any container was scrolled, beside the containers that it then scrolled.
 * Once they are back where they rest, the page stands at the offsets at which it stood before: an element laid over
 * one of them, outside it, that the page held then without rendering it and renders now, is what the scrolling showed,
 * and the page hides it again once the scrolling is over. A record of it would tell of an element that is gone by the
 * time anything acts on it. What a container shows within itself, what the page has made since (a header built anew
 * for the columns in view), and what it renders elsewhere meanwhile, are left to the rules that read them. An element
 * is weighed against the containers of its own document, a frame's as the page's, with both boxes in the page's
 * viewport.
 */
export class ShownBySweep {
  #unboxedAtRest;
  #swept;

  /**
   * `unboxedAtRest` holds every element, of the page or of a frame in it, that had no box as the position found it,
   * before any sweep; `swept`, the elements of the scroll containers that the position went on to sweep.
   */
  constructor(unboxedAtRest, swept) {
    this.#unboxedAtRest = unboxedAtRest;
    this.#swept = natives.filter(swept, (element) => element.isConnected);
  }

  /** Whether the element was put on show by the sweep, as above. */
  has(element) {
    if (this.#swept.length === 0 || !this.#unboxedAtRest.has(element) || !element.isConnected) return false;
    const box = attempt(() => viewportBoxOf(element), null);
    if (!box || !hasExtent(box)) return false;
    return natives.some(this.#swept, (scroller) => {
      if (scroller.ownerDocument !== element.ownerDocument) return false;
      if (attempt(() => isShownWithin(element, scroller), true)) return false;
      const around = attempt(() => viewportBoxOf(scroller), null);
      return !!around && overlaps(box, around);
    });
  }
}
