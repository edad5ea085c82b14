// The few kinds of CSS selector that we write, and what they match.
//
// Asking `querySelectorAll` about every try costs a walk of the document each time, which is quadratic over a page.
// Here a selector narrows a set of elements piece by piece, and each set sorts itself by a feature only once, so all
// tries on a page together take linear time. Where this cannot follow the browser exactly it errs towards "not unique".

import { natives } from "../common/natives.js";
import { SiblingIndex, cached, childrenOf, childrenOfEach, idOf, parentOf, tagOf } from "../common/dom.js";

const CSS_NAME = /^[a-z_\u0080-\uffff][a-z\d_\u0080-\uffff-]*$/;
/** Those of the attributes we select by whose values HTML compares without regard to case. */
const CASELESS_ATTRIBUTES = new Set([
  "type",
  "rel",
  "method",
  "disabled",
  "checked",
  "selected",
  "readonly",
  "multiple",
]);

// A piece tests one feature: an attribute's name, or one of these, which no attribute can be called.
const TAG = "<tag>";
const ID = "<id>";
const CLASS = "<class>";
const TYPE_POSITION = "<nth-of-type>";
const CHILD_POSITION = "<nth-child>";
const AT_TOP = "<at-top>";
const CHILDREN = "<children>";
const UNMATCHABLE = "<nothing>";

/** A piece (`feature`, `value`) or two selectors written one after the other (`left`, `right`). */
class Selector {
  /** What it matches in the one scope for which it was made, once known. */
  matches = null;

  constructor(text, feature, value, left = null, right = null) {
    this.text = text;
    this.feature = feature;
    this.value = value;
    this.left = left;
    this.right = right;
  }

  and(other) {
    return new Selector(this.text + other.text, null, null, this, other);
  }

  child(other) {
    return this.and(CHILD_COMBINATOR).and(other);
  }
}

const CHILD_COMBINATOR = new Selector(" > ", CHILDREN, null);

function escape(text) {
  try {
    return CSS.escape(text);
  } catch {
    return natives.replace(text, /[^\w-]/g, "\\$&");
  }
}

const quote = (value) =>
  natives.replaceAll(natives.replaceAll(natives.replace(value, /[\\"]/g, "\\$&"), "\n", "\\A "), "\r", "");

export const byTag = (tag) => new Selector(tag, natives.test(CSS_NAME, tag) ? TAG : UNMATCHABLE, tag);
export const byId = (id) => new Selector(`#${escape(id)}`, ID, id);
export const byClass = (name) => new Selector(`.${escape(name)}`, CLASS, name);
export const nthOfType = (position) => new Selector(`:nth-of-type(${position})`, TYPE_POSITION, position);
export const nthChild = (position) => new Selector(`:nth-child(${position})`, CHILD_POSITION, position);
/** An element with no parent element: the root element of a document, or one at the top of a shadow root. */
export const atTop = () => new Selector(":not(* > *)", AT_TOP, true);

export function byAttribute(name, value) {
  const survivesParsing = natives.test(CSS_NAME, name) && !natives.test(/[\r\f\0]/, value);
  return new Selector(`[${name}="${quote(value)}"]`, survivesParsing ? name : UNMATCHABLE, value);
}

export const classesIn = (attribute) => [...new Set(natives.match(attribute ?? "", /[^ \t\n\f\r]+/g))];

class ElementSet {
  /** Feature to value to subset. */
  partitions = null;
  children = null;

  constructor(elements) {
    this.elements = elements;
  }
}

const NO_ELEMENTS = new ElementSet([]);

/** Up to this size, going through a set for each try costs less than sorting it. */
const SMALL_SET = 4;

const isJust = ({ elements }, element) => elements.length === 1 && elements[0] === element;

/** A document or shadow root as it is now; it must not be used after the DOM has changed. */
export class Scope {
  #all;
  #isQuirky;
  #siblings = new SiblingIndex();
  #childPositions = new Map();
  #classLists = new Map();

  constructor(root) {
    this.#all = new ElementSet([...natives.querySelectorAll(root, "*")]);
    this.#isQuirky = (root.ownerDocument ?? root).compatMode === "BackCompat";
  }

  matches(selector, element) {
    return natives.includes(this.#find(selector).elements, element);
  }

  isUnique(selector, element) {
    return isJust(this.#find(selector), element);
  }

  /** `prefix.child(selector)` where it matches `element` alone, knowing what it matches; else undefined. */
  uniqueUnder(prefix, selector, element) {
    const found = this.#narrow(this.#narrow(this.#find(prefix), CHILD_COMBINATOR), selector);
    if (!isJust(found, element)) return undefined;
    const made = prefix.child(selector);
    made.matches = found;
    return made;
  }

  typePosition(element) {
    return this.#siblings.of(element) + 1;
  }

  childPosition(element) {
    if (!this.#childPositions.has(element)) {
      natives.forEach(childrenOf(element.parentNode), (child, index) => this.#childPositions.set(child, index + 1));
    }
    return this.#childPositions.get(element);
  }

  #find(selector) {
    const { left, right } = selector;
    return (selector.matches ??= left ? this.#narrow(this.#find(left), right) : this.#narrow(this.#all, selector));
  }

  #narrow(set, { feature, value, left, right }) {
    if (left) return this.#narrow(this.#narrow(set, left), right);
    if (feature === UNMATCHABLE || set === NO_ELEMENTS) return NO_ELEMENTS;
    if (feature === CHILDREN) return (set.children ??= new ElementSet(childrenOfEach(set.elements)));

    const wanted = this.#fold(feature, value);
    const { elements } = set;
    if (elements.length <= SMALL_SET) {
      const kept = [];
      for (let index = 0; index < elements.length; index++) {
        if (this.#hasValue(elements[index], feature, wanted)) kept[kept.length] = elements[index];
      }
      return kept.length === elements.length ? set : new ElementSet(kept);
    }
    const partitions = (set.partitions ??= new Map());
    let partition = partitions.get(feature);
    if (partition === undefined) partitions.set(feature, (partition = this.#partition(set, feature)));
    return partition.get(wanted) ?? NO_ELEMENTS;
  }

  // Every set that a try narrows is sorted here, element by element: plain loops, and no list for a single value.

  #partition({ elements }, feature) {
    const subsets = new Map();
    const add = (value, element) => {
      const subset = subsets.get(value);
      if (subset) subset.elements[subset.elements.length] = element;
      else subsets.set(value, new ElementSet([element]));
    };
    for (let index = 0; index < elements.length; index++) {
      const element = elements[index];
      if (feature === CLASS) {
        const classes = this.#classesOf(natives.getAttribute(element, "class"));
        for (let at = 0; at < classes.length; at++) add(classes[at], element);
      } else {
        const value = this.#valueOf(element, feature);
        if (value !== null) add(value, element);
      }
    }
    return subsets;
  }

  #hasValue(element, feature, wanted) {
    if (feature === CLASS) return natives.includes(this.#classesOf(natives.getAttribute(element, "class")), wanted);
    return this.#valueOf(element, feature) === wanted;
  }

  /** The element's value of a feature other than its classes; null for an attribute that it lacks. */
  #valueOf(element, feature) {
    if (feature === TAG) return tagOf(element);
    if (feature === TYPE_POSITION) return this.typePosition(element);
    if (feature === CHILD_POSITION) return this.childPosition(element);
    if (feature === AT_TOP) return !parentOf(element);
    const value = feature === ID ? idOf(element) : natives.getAttribute(element, feature);
    return value === null ? null : this.#fold(feature, value);
  }

  #classesOf(attribute) {
    return cached(this.#classLists, attribute, () => classesIn(attribute && this.#fold(CLASS, attribute)));
  }

  #fold(feature, value) {
    const isCaseless = feature === ID || feature === CLASS ? this.#isQuirky : CASELESS_ATTRIBUTES.has(feature);
    return isCaseless ? natives.toLowerCase(value) : value;
  }
}
