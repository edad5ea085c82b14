import { natives } from "../../../browser_assets/js/common/natives.js";
import { attempt, childrenOf, composedParentOf, parentOf, tagOf } from "../../../browser_assets/js/common/dom.js";
import { SemanticHints } from "../../../browser_assets/js/collector/semantic_hints.js";
import { rowTextOf } from "../../../browser_assets/js/common/row_text.js";
import { answersTo } from "./perceived_target.js";

/** The steps from `root` down to `element`, each a tag and its place among the siblings of that tag. */
function stepsFrom(root, element) {
  const steps = [];
  for (let node = element; node && node !== root; node = parentOf(node)) {
    const tag = tagOf(node);
    const siblings = parentOf(node) ? childrenOf(parentOf(node)) : [node];
    const position =
      natives.indexOf(
        natives.filter(siblings, (sibling) => tagOf(sibling) === tag),
        node,
      ) + 1;
    natives.unshift(steps, `${tag}:nth-of-type(${position})`);
  }
  return steps;
}

/** A selector for `element` from the container, or from its document; null inside a shadow root. */
function pathTo(element, container) {
  if (container) return `:scope > ${natives.join(stepsFrom(container, element), " > ")}`;
  const root = element.getRootNode();
  return root.nodeType === 9 ? natives.join(stepsFrom(root, element), " > ") : null;
}

/** The elements less those that hold another of them, as a list holds its rows. */
function innermost(elements) {
  const members = new Set(elements);
  const holders = new Set();
  for (const element of elements) {
    for (let node = composedParentOf(element); node; node = composedParentOf(node)) {
      if (members.has(node)) holders.add(node);
    }
  }
  return natives.filter(elements, (element) => !holders.has(element));
}

/**
 * The rule by which an element stands for a perceived target {label, tag, rowText, isAlike}, among the elements of
 * `scope` that answer to the target's label and tag: where controls read alike, its row must read as the perceived one
 * did. A row text of null is not known.
 */
export class Standing {
  #scope;
  #target;
  #hints = new SemanticHints();
  #answering = null;

  constructor(scope, target) {
    this.#scope = scope;
    this.#target = target;
  }

  #elements() {
    const { tag } = this.#target;
    return this.#scope ? attempt(() => [...natives.querySelectorAll(this.#scope, tag || "*")], []) : [];
  }

  #answers(element) {
    return answersTo(element, this.#target, this.#hints).isSame;
  }

  /** The elements of the scope that answer to the target's label and tag, innermost. */
  answering() {
    this.#answering ??= innermost(natives.filter(this.#elements(), (element) => this.#answers(element)));
    return this.#answering;
  }

  #rowsMatter() {
    const { rowText, isAlike } = this.#target;
    return rowText !== null && (isAlike || this.answering().length > 1);
  }

  #isInRow(element) {
    return attempt(() => rowTextOf(element), "") === this.#target.rowText;
  }

  standsFor(element) {
    return !this.#rowsMatter() || this.#isInRow(element);
  }

  /** The elements of the scope that stand for the target. */
  standing() {
    const { rowText, isAlike } = this.#target;
    if (rowText === null || !isAlike) return natives.filter(this.answering(), (element) => this.standsFor(element));
    // Few elements stand in the target's row, and a row is quicker to read than a name: they are looked at first.
    const inRow = natives.filter(this.#elements(), (element) => this.#isInRow(element));
    return innermost(natives.filter(inRow, (element) => this.#answers(element)));
  }
}

/**
 * Checks the located element against what was perceived of the target: {label, tag}, and `rowText`, the text of its row
 * (null when not known), with `isAlike` when other perceived elements read like it. An element stands for the target
 * when it answers to the label and tag and, where controls read alike, its row reads as the perceived one did.
 *
 * `container` is the selector of the scrolled container restored for the target, or null. Answers {verdict: "same"};
 * {verdict: "moved", path}, where the one element of the container or document that stands for the target is found by
 * `path`; or {verdict: "changed"}. Each tells what the located element reads, and the text of its row.
 */
export default function (element, { container, ...target }) {
  const scope = container ? attempt(() => natives.querySelector(document, container), null) : element.getRootNode();
  const rule = new Standing(scope, target);
  const { isSame, found } = answersTo(element, target);
  const seen = { found, row: attempt(() => rowTextOf(element), "") };
  if (isSame && rule.standsFor(element)) return { verdict: "same", ...seen };
  const standing = rule.standing();
  const path = standing.length === 1 ? pathTo(standing[0], container && scope) : null;
  return path ? { verdict: "moved", path, ...seen } : { verdict: "changed", ...seen };
}
