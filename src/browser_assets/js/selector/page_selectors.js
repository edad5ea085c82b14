// How scripts reach the selector function that the bootstrap installed.

import { natives } from "../common/natives.js";
import { container } from "../common/container.js";
import { attempt } from "../common/dom.js";

/** Selectors of many elements over one memo. Valid while the DOM is unchanged. */
export class PageSelectors {
  #select;
  #memo = new Map();

  constructor(select = container().__safeCssSelector) {
    this.#select = select;
  }

  /** The element's selector; null when the function is missing or fails. */
  of(element) {
    return attempt(() => this.#select(element, this.#memo), null);
  }

  /** Whether the selector matches several elements of the document. */
  collides(selector) {
    if (this.#memo.get(document)?.isUniqueAnswer(selector)) return false;
    return attempt(() => natives.querySelectorAll(document, selector).length > 1, false);
  }
}
