// Gives an element a CSS selector that matches it alone within its document or shadow root, preferring what stays the
// same across page loads.

import { natives } from "../common/natives.js";
import { forEachPublicAttribute } from "../common/attributes.js";
import { attempt, isElement, isShadowRoot, parentNodeOf, parentOf, rootNodeOf, tagOf } from "../common/dom.js";
import { Scope, atTop, nthChild, nthOfType } from "./matching.js";
import { Traits, traitValueOf } from "./traits.js";

/**
 * The selector, or "" when none can be made. Never throws.
 *
 * Calls that share a `memo` (a Map or WeakMap) share their work, so the DOM must not change between them.
 */
export function safeCssSelector(element, memo) {
  try {
    if (!isElement(element)) return "";
    const root = rootNodeOf(element);
    if (root.nodeType !== 9 && !isShadowRoot(root)) return "";
    const searches = memo ?? new Map();
    let search = searches.get(root);
    if (search === undefined) searches.set(root, (search = new SelectorSearch(root)));
    return search.selectorOf(element);
  } catch {
    return attempt(() => tagOf(element), "");
  }
}

const under = (prefix, selectors) => natives.map(selectors, (selector) => prefix.child(selector));

/** The first candidate that says more than a tag and a position. */
const mostTelling = (candidates, traits) =>
  natives.find(candidates, ({ text }) => natives.test(/[[.]/, text)) ?? traits.tag;

/** One step down the tree of traits, by a tag, an attribute's name or its value: {traits, next}. */
function stepOf(from, key) {
  const steps = (from.next ??= new Map());
  let step = steps.get(key);
  if (step === undefined) steps.set(key, (step = { traits: undefined, next: null }));
  return step;
}

class SelectorSearch {
  #scope;
  /** By tag, then by the name and the value of each attribute in order; and by element. */
  #traits = { traits: undefined, next: null };
  #traitsByElement = new Map();
  /** By the name of an address attribute, then by its value: whether it may read otherwise on the next visit. */
  #addresses = new Map();
  /** By element: its tag and its position among the siblings of that tag, or among all its siblings. */
  #typeSteps = new Map();
  #childSteps = new Map();
  #anchors = new Map();
  /** The answers that match nothing but their element. Few are ever asked about, so they are indexed only then. */
  #uniqueAnswers = { indexed: new Set(), pending: [] };

  constructor(root) {
    this.#scope = new Scope(root);
  }

  selectorOf(element) {
    const traits = this.#traitsOf(element);
    const selector = traits.stableId ? this.#byStableId(element, traits) : this.#withoutStableId(element, traits);
    if (selector && this.#scope.isUnique(selector, element)) natives.push(this.#uniqueAnswers.pending, selector.text);
    return selector?.text ?? "";
  }

  isUniqueAnswer(text) {
    const { indexed, pending } = this.#uniqueAnswers;
    while (pending.length > 0) indexed.add(natives.pop(pending));
    return indexed.has(text);
  }

  // Every element is asked for, and most share their traits with others. They are found by the element's tag, then by
  // each of its attributes in turn, name and value, so that no text is made to look them up; the map of attributes is
  // made only for the first element that has them. Elements that differ by addresses that may change alone, which give
  // no piece, share theirs.
  #traitsOf(element) {
    let traits = this.#traitsByElement.get(element);
    if (traits !== undefined) return traits;
    const tag = tagOf(element);
    const read = [];
    const judged = [];
    let node = stepOf(this.#traits, tag);
    forEachPublicAttribute(element, (name, value) => {
      read[read.length] = name;
      read[read.length] = value;
      node = stepOf(stepOf(node, name), traitValueOf(name, value, judged, this.#addresses));
    });
    traits = node.traits;
    if (traits === undefined) {
      const attributes = new Map();
      for (let index = 0; index < read.length; index += 2) attributes.set(read[index], read[index + 1]);
      node.traits = traits = new Traits(tag, attributes, judged);
    }
    this.#traitsByElement.set(element, traits);
    return traits;
  }

  // An element at the top of a shadow root has no parent element, but has its place among the root's children, which is
  // what a position in a selector counts.
  #typePosition(element) {
    return nthOfType(parentNodeOf(element) ? this.#scope.typePosition(element) : 1);
  }

  #childPosition(element) {
    return nthChild(parentNodeOf(element) ? this.#scope.childPosition(element) : 1);
  }

  #byType(element, { tag }) {
    let step = this.#typeSteps.get(element);
    if (step === undefined) this.#typeSteps.set(element, (step = tag.and(this.#typePosition(element))));
    return step;
  }

  #byChild(element, { tag }) {
    let step = this.#childSteps.get(element);
    if (step === undefined) this.#childSteps.set(element, (step = tag.and(this.#childPosition(element))));
    return step;
  }

  // Every element's selector comes out of these searches, so they are plain loops.

  #firstUnique(element, selectors) {
    for (let index = 0; index < selectors.length; index++) {
      if (this.#scope.isUnique(selectors[index], element)) return selectors[index];
    }
    return undefined;
  }

  #firstUniqueUnder(prefix, element, selectors) {
    for (let index = 0; index < selectors.length; index++) {
      const unique = this.#scope.uniqueUnder(prefix, selectors[index], element);
      if (unique) return unique;
    }
    return undefined;
  }

  #firstMatching(element, selectors) {
    for (let index = 0; index < selectors.length; index++) {
      if (natives.matches(this.#scope, selectors[index], element)) return selectors[index];
    }
    return undefined;
  }

  /** For an element that nothing singles out. */
  #anyMatching(element, traits, furtherTries) {
    const positions = [this.#byType(element, traits), this.#byChild(element, traits)];
    return this.#firstMatching(element, [...traits.shortList, ...positions, ...furtherTries, traits.tag]);
  }

  /** The selector under which an ancestor's descendants are looked for: unique wherever that is possible. */
  #anchorOf(ancestor) {
    let anchor = this.#anchors.get(ancestor);
    if (anchor === undefined) this.#anchors.set(ancestor, (anchor = this.#findAnchor(ancestor)));
    return anchor;
  }

  #findAnchor(ancestor) {
    const traits = this.#traitsOf(ancestor);
    const byType = this.#byType(ancestor, traits);
    const parent = parentOf(ancestor);
    return (
      this.#firstUnique(ancestor, [...traits.ancestorList, byType]) ??
      (parent && this.#firstUniqueUnder(this.#anchorOf(parent), ancestor, [byType])) ??
      byType
    );
  }

  /** At most `depth` levels of ancestors down to `element`, beginning at a stable id if there is one. */
  #chainTo(element, depth) {
    const traits = this.#traitsOf(element);
    const link = traits.chainLink ?? this.#byType(element, traits);
    const parent = parentOf(element);
    return traits.stableId || !parent || depth === 1 ? link : this.#chainTo(parent, depth - 1).child(link);
  }

  #byStableId(element, traits) {
    const { stableId: id, tag } = traits;
    if (this.#scope.isUnique(id, element)) return id;
    if (!natives.matches(this.#scope, id, element)) return this.#anyMatching(element, traits, []);

    const parent = parentOf(element);
    const tries = [tag.and(id), tag.and(id).and(this.#typePosition(element)), id];
    return (parent && this.#firstUniqueUnder(this.#anchorOf(parent), element, tries)) ?? id;
  }

  #withoutStableId(element, traits) {
    return (
      this.#firstUnique(element, traits.longList) ??
      this.#belowParent(element, traits) ??
      this.#anyMatching(element, traits, traits.longList)
    );
  }

  #belowParent(element, traits) {
    if (parentOf(element)) return this.#belowAncestors(element, traits);
    return isShadowRoot(parentNodeOf(element)) ? this.#atTopOfRoot(element, traits) : undefined;
  }

  /** For one of the elements at the top of a shadow root, as a component renders its template, which no parent holds. */
  #atTopOfRoot(element, traits) {
    const tries = [...traits.shortList, this.#byType(element, traits), this.#byChild(element, traits)];
    const top = atTop();
    return this.#firstUnique(
      element,
      natives.map(tries, (selector) => selector.and(top)),
    );
  }

  #belowAncestors(element, traits) {
    const parent = parentOf(element);
    const anchor = this.#anchorOf(parent);
    return (
      this.#anchoredTry(element, traits, anchor) ??
      this.#anchoredTry(element, traits, this.#chainTo(parent, 6)) ??
      this.#firstUnique(element, this.#remainingTries(element, traits)) ??
      this.#firstMatching(element, under(anchor, [this.#byChild(element, traits), this.#byType(element, traits)]))
    );
  }

  #anchoredTry(element, traits, prefix) {
    const first = (selectors) => this.#firstUniqueUnder(prefix, element, selectors);
    return (
      first(traits.shortList) ??
      first([this.#byType(element, traits)]) ??
      first([this.#byChild(element, traits), mostTelling(traits.shortList, traits).and(this.#typePosition(element))])
    );
  }

  /** For an element whose parent has no unique selector, which happens in shadow trees. */
  #remainingTries(element, traits) {
    const parent = parentOf(element);
    const grandparent = parentOf(parent);
    const anchor = this.#anchorOf(parent);
    const parentTraits = this.#traitsOf(parent);
    const long = traits.longList;
    const typePosition = this.#typePosition(element);

    const telling = mostTelling(long, traits);
    const tellingByType = telling.and(typePosition);
    const byClasses = traits.byClasses.and(typePosition);
    const byAttribute = natives.find(long, ({ text }) => natives.includes(text, "["))?.and(typePosition);
    const isOnlyOneInParent = ({ text }) => attempt(() => natives.querySelectorAll(parent, text).length === 1);
    const parentStep = natives.test(/^#|:nth-of-type/, anchor.text) ? anchor : this.#byType(parent, parentTraits);
    return [
      ...under(anchor, natives.filter(natives.slice(long, 0, 50), isOnlyOneInParent)),
      ...under(this.#chainTo(parent, 4), [...natives.slice(long, 0, 40), tellingByType]),
      ...under(anchor, natives.slice(long, 0, 40)),
      ...(grandparent ? under(this.#anchorOf(grandparent).child(parentStep), natives.slice(long, 0, 30)) : []),
      ...under(anchor, [tellingByType, telling.and(this.#childPosition(element))]),
      byClasses,
      ...(parentTraits.stableId ? [parentTraits.stableId.child(byClasses)] : []),
      ...(byAttribute ? [byAttribute, anchor.child(byAttribute)] : []),
    ];
  }
}
