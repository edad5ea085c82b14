// Gives an element a CSS selector that matches it alone within its document or shadow root, preferring what stays the
// same across page loads.

import { attempt, cached, isElement, isShadowRoot, parentOf, tagOf } from "../common/dom.js";
import { Candidates } from "./candidates.js";
import { Scope } from "./matching.js";

/**
 * The selector, or "" when none can be made. Never throws.
 *
 * Calls that share a `memo` (a Map or WeakMap) share their work, so the DOM must not change between them.
 */
export function safeCssSelector(element, memo) {
  try {
    if (!isElement(element)) return "";
    const root = element.getRootNode();
    if (root.nodeType !== 9 && !isShadowRoot(root)) return "";
    return cached(memo ?? new Map(), root, () => new SelectorSearch(root)).selectorOf(element);
  } catch {
    return attempt(() => tagOf(element), "");
  }
}

const under = (prefix, selectors) => selectors.map((selector) => prefix.child(selector));

/** The first candidate that says more than a tag and a position. */
const mostTelling = (candidates, own) => candidates.find(({ text }) => /[[.]/.test(text)) ?? own.tag;

class SelectorSearch {
  #scope;
  #candidates = new Map();
  #anchors = new Map();
  /** The answers given so far that match nothing but their element. */
  uniqueAnswers = new Set();

  constructor(root) {
    this.#scope = new Scope(root);
  }

  selectorOf(element) {
    const selector = this.#search(element);
    if (selector && this.#scope.isUnique(selector, element)) this.uniqueAnswers.add(selector.text);
    return selector?.text ?? "";
  }

  #search(element) {
    // Only ancestors are asked about again, so the many leaves are not kept.
    const own = this.#candidates.get(element) ?? new Candidates(element, this.#scope);
    if (own.stableId) return this.#byStableId(element, own);
    const long = own.longList();
    return (
      this.#firstUnique(element, long) ??
      (parentOf(element) && this.#belowAncestors(element, own, long)) ??
      this.#firstMatching(element, [...own.shortList(), ...long, own.tag])
    );
  }

  #candidatesOf(element) {
    return cached(this.#candidates, element, () => new Candidates(element, this.#scope));
  }

  #firstUnique(element, selectors) {
    return selectors.find((selector) => this.#scope.isUnique(selector, element));
  }

  #firstMatching(element, selectors) {
    return selectors.find((selector) => this.#scope.matches(selector, element));
  }

  /** The selector under which an ancestor's descendants are looked for: unique wherever that is possible. */
  #anchorOf(ancestor) {
    return cached(this.#anchors, ancestor, () => {
      const own = this.#candidatesOf(ancestor);
      const parent = parentOf(ancestor);
      return (
        this.#firstUnique(ancestor, own.asAncestor()) ??
        (parent && this.#firstUnique(ancestor, [this.#anchorOf(parent).child(own.byType)])) ??
        own.byType
      );
    });
  }

  /** At most `depth` levels of ancestors down to `element`, beginning at a stable id if there is one. */
  #chainTo(element, depth) {
    const own = this.#candidatesOf(element);
    const parent = parentOf(element);
    return own.stableId || !parent || depth === 1
      ? own.chainLink
      : this.#chainTo(parent, depth - 1).child(own.chainLink);
  }

  #byStableId(element, own) {
    const { stableId: id, tag } = own;
    if (this.#scope.isUnique(id, element)) return id;

    const parent = parentOf(element);
    const tagged = tag.and(id);
    const anchored = parent ? under(this.#anchorOf(parent), [tagged, tagged.and(own.typePosition), id]) : [];
    if (this.#scope.matches(id, element)) return this.#firstUnique(element, anchored) ?? id;
    return this.#firstMatching(element, [...own.shortList(), tag]);
  }

  #belowAncestors(element, own, long) {
    const parent = parentOf(element);
    const anchor = this.#anchorOf(parent);
    const short = own.shortList();
    return (
      this.#anchoredTry(element, own, anchor, short) ??
      this.#anchoredTry(element, own, this.#chainTo(parent, 6), short) ??
      this.#firstUnique(element, this.#remainingTries(element, own, long)) ??
      this.#firstMatching(element, under(anchor, [own.byChild, own.byType]))
    );
  }

  #anchoredTry(element, own, prefix, short) {
    return (
      this.#firstUnique(element, under(prefix, short)) ??
      this.#firstUnique(element, [prefix.child(mostTelling(short, own).and(own.typePosition))])
    );
  }

  /** For an element whose parent has no unique selector, which happens in shadow trees. */
  #remainingTries(element, own, long) {
    const parent = parentOf(element);
    const grandparent = parentOf(parent);
    const anchor = this.#anchorOf(parent);
    const { stableId: parentId, byType: parentByType } = this.#candidatesOf(parent);

    const telling = mostTelling(long, own);
    const tellingByType = telling.and(own.typePosition);
    const byAttribute = long.find(({ text }) => text.includes("["))?.and(own.typePosition);
    const isOnlyOneInParent = ({ text }) => attempt(() => parent.querySelectorAll(text).length === 1);
    const parentStep = /^#|:nth-of-type/.test(anchor.text) ? anchor : parentByType;
    return [
      ...under(anchor, long.slice(0, 50).filter(isOnlyOneInParent)),
      ...under(this.#chainTo(parent, 4), [...long.slice(0, 40), tellingByType]),
      ...under(anchor, long.slice(0, 40)),
      ...(grandparent ? under(this.#anchorOf(grandparent).child(parentStep), long.slice(0, 30)) : []),
      ...under(anchor, [tellingByType, telling.and(own.childPosition)]),
      own.byClassesAndType,
      ...(parentId ? [parentId.child(own.byClassesAndType)] : []),
      ...(byAttribute ? [byAttribute, anchor.child(byAttribute)] : []),
    ];
  }
}
