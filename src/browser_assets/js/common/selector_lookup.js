// Finds the elements of many selectors in a document, each as `querySelector` would, without searching the document
// anew for each. The selectors of a list's rows differ only in their last step, "parent > tag:nth-of-type(n)": when
// the parent's selector matches one element alone, the row is that element's n-th child of the tag, and the parent is
// looked up once for all its rows. Any other selector is left to `querySelector`.
//
// One lookup answers for the document as it is now: make one for each batch of selectors.

import { natives } from "./natives.js";
import { XHTML_NAMESPACE, attempt, childrenOf, localNameOf, namespaceOf } from "./dom.js";

/** A last step of a plain tag, at a place among its siblings of that tag. */
const CHILD_STEP = /^(.+) > ([a-z][a-z0-9-]*):nth-of-type\(([1-9][0-9]*)\)$/;
/** Stands for a selector that matches more than one element. */
const MANY = {};

export class SelectorLookup {
  #document;
  /** By selector: the one element that it matches, null for none, or MANY. */
  #only = new Map();
  #children = new Map();

  constructor(document) {
    this.#document = document;
  }

  /** The first element that the selector matches in the document, or null, also for a selector that is not valid. */
  elementOf(selector) {
    const only = this.#onlyMatch(selector);
    if (only !== MANY) return only;
    return attempt(() => natives.querySelector(this.#document, selector), null);
  }

  #onlyMatch(selector) {
    if (this.#only.has(selector)) return this.#only.get(selector);
    // A list ("a, b > c") is no parent and a step.
    const step = natives.includes(selector, ",") ? null : natives.match(selector, CHILD_STEP);
    const parent = step ? this.#onlyMatch(step[1]) : MANY;
    const only =
      parent === MANY ? this.#counted(selector) : parent && this.#childOfType(parent, step[2], Number(step[3]));
    this.#only.set(selector, only);
    return only;
  }

  #counted(selector) {
    const found = attempt(() => natives.querySelectorAll(this.#document, selector), []);
    return found.length === 0 ? null : found.length === 1 ? found[0] : MANY;
  }

  /** The n-th child of the tag; MANY where one of another namespace bears its name, which the tag may match too. */
  #childOfType(parent, tag, place) {
    const ofType = this.#childrenByType(parent).get(tag);
    if (ofType === MANY) return MANY;
    return ofType?.[place - 1] ?? null;
  }

  /** The parent's children by tag, in order, each tag read once for all the rows of a list. */
  #childrenByType(parent) {
    let byType = this.#children.get(parent);
    if (byType) return byType;
    byType = new Map();
    for (const child of childrenOf(parent)) {
      const name = localNameOf(child);
      const tag = natives.toLowerCase(name);
      const ofType = byType.get(tag) ?? [];
      if (ofType === MANY) continue;
      const isPlain = namespaceOf(child) === XHTML_NAMESPACE && name === tag;
      byType.set(tag, isPlain ? ofType : MANY);
      if (isPlain) natives.push(ofType, child);
    }
    this.#children.set(parent, byType);
    return byType;
  }
}
