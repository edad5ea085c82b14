import { natives } from "../../../browser_assets/js/common/natives.js";
import { attempt, cached, childrenOf, parentOf, rootNodeOf, tagOf } from "../../../browser_assets/js/common/dom.js";
import { composedUpOf, documentOf } from "../../../browser_assets/js/common/composed_tree.js";
import { elementOnTheWay, resolveInOwnDocument } from "../../../browser_assets/js/common/element_path.js";
import { SemanticHints } from "../../../browser_assets/js/collector/semantic_hints.js";
import { Rows, innermost } from "../../../browser_assets/js/common/row_text.js";
import { isControl } from "../fragments/controls.js";
import { answersTo } from "./perceived_target.js";

const hasTag = (element, tag) => !tag || natives.toLowerCase(tag) === tagOf(element);

/** Whether a container's element has its tag and, where its path is known, stands at that path now. */
const isInPlace = (element, tag, path) =>
  hasTag(element, tag) && (path === null || attempt(() => resolveInOwnDocument(path), null) === element);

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

/**
 * A selector for `element` from the container, where the container's own tree holds it, or else from its document;
 * null inside a shadow root that the container does not hold it in.
 */
function pathTo(element, container) {
  if (container && container.contains(element)) return `:scope > ${natives.join(stepsFrom(container, element), " > ")}`;
  const root = rootNodeOf(element);
  return root.nodeType === 9 ? natives.join(stepsFrom(root, element), " > ") : null;
}

/**
 * The rule by which an element stands for a perceived target {label, tag, rowText, rowOrder, isAlike}: it answers to
 * the target's label and tag and, where controls read alike (the element is alike to another now, or the target was
 * perceived in a row among alike controls), it stands in a row that reads as the perceived one did. Where the rows of
 * alike controls read the same, or read nothing, `rowOrder` is the target's order among those that read so, and the
 * element stands in its row when it has that order now. Without it, a row text that is null or empty tells no row
 * apart, so no element alike to others stands for it. Rows are read over the composed tree, the parts of a row that
 * hold one of `leftOut` left out. One instance serves one script call.
 */
export class Standing {
  #target;
  #hints = new SemanticHints();
  #rows;
  #answers = new Map();

  constructor(target, { leftOut = [] } = {}) {
    this.#target = target;
    this.#rows = new Rows({ labelOf: (field) => this.#hints.labelOf(field), leftOut, shownSideways: true });
  }

  // What a scope shows: a restored container in a shadow root holds the content that its slots show.
  #elementsOf(scope) {
    return attempt(() => this.#rows.elementsShownIn(scope, this.#target.tag || "*"), []);
  }

  /** The target's order among alike controls whose rows read as its own did, where that tells it apart. */
  get #order() {
    const { rowOrder } = this.#target;
    return typeof rowOrder === "number" && rowOrder >= 0 ? rowOrder : null;
  }

  #answersTo(element) {
    return cached(this.#answers, element, () => answersTo(element, this.#target, this.#hints).isSame);
  }

  // A row perceived among alike controls must be found again, even where its control is alone now; one not known
  // cannot be, which matters only where the element is alike to another.
  #rowsMatter(element) {
    return this.#rows.hasAlike(element) || (this.#target.isAlike && Boolean(this.#target.rowText));
  }

  standsFor(element) {
    return this.#answersTo(element) && this.#standsInRow(element);
  }

  #standsInRow(element) {
    if (!this.#rowsMatter(element)) return true;
    const rowText = this.#target.rowText ?? "";
    if (this.#order === null) return this.#rows.reads(element, rowText);
    return this.#rows.isAt(element, rowText, this.#order);
  }

  /** Whether `element` stands for the target and no element alike to it does too. */
  standsAlone(element) {
    if (!this.standsFor(element)) return false;
    return this.#order !== null || !this.#rows.othersRead(element, this.#target.rowText ?? "");
  }

  /** The element's order among the alike elements whose rows read as its own, where that tells it apart; else null. */
  orderOf(element) {
    return this.#rows.orderOf(element);
  }

  /** Whether another element is alike to `element`. */
  hasAlike(element) {
    return this.#rows.hasAlike(element);
  }

  /** The parts of the rows of the others alike to `element` that stand where `parts` stand in its own. */
  partsAlike(element, parts) {
    return this.#rows.partsAlike(element, parts);
  }

  /** The text of the element's row. */
  rowOf(element) {
    return this.#rows.textOf(element);
  }

  /** Whether an element of `scope` answers to the target's label and tag. */
  answersWithin(scope) {
    return natives.some(this.#elementsOf(scope), (element) => this.#answersTo(element));
  }

  /** The elements of `scope` that stand for the target, less those that hold another that answers to it. */
  standing(scope) {
    return this.standingAmong(this.#elementsOf(scope));
  }

  /** The same, of `elements`. */
  standingAmong(elements) {
    // Few elements stand in the target's row, and a row is quicker to read than a name: rows are read first.
    const standing = natives.filter(elements, (element) => this.#standsInRow(element) && this.#answersTo(element));
    return innermost(standing, this.#target.tag || "*", (inner) => this.#answersTo(inner));
  }

  /**
   * The list that the element stands in, where another element may stand in for it: the list around its place among
   * the elements alike to it, or else its nearest ancestor that holds another element that answers to the target.
   * Null when no other element of its root does.
   */
  listAround(element) {
    const list = this.#answersTo(element) ? this.#rows.listOf(element) : null;
    if (list) return list;
    const answering = natives.filter(
      this.#elementsOf(documentOf(element)),
      (other) => other !== element && this.#answersTo(other),
    );
    return nearestHolder(element, answering);
  }
}

/** The nearest ancestor of `element` that holds one of `others`: each ancestor of them is passed once. */
function nearestHolder(element, others) {
  const ancestors = [];
  for (let node = composedUpOf(element); node; node = composedUpOf(node)) natives.push(ancestors, node);
  const depths = new Map(natives.map(ancestors, (node, depth) => [node, depth]));
  const passed = new Set();
  let nearest = ancestors.length;
  for (const other of others) {
    let node = other;
    while (node && !depths.has(node) && !passed.has(node)) {
      passed.add(node);
      node = composedUpOf(node);
    }
    if (node && depths.has(node)) nearest = Math.min(nearest, depths.get(node));
  }
  return ancestors[nearest] ?? null;
}

/**
 * Holds the located element against what was perceived of the target: {label, tag}, and `rowText`, the text of its row
 * (null when not known), with `isAlike` when other perceived elements read like it. An element stands for the target
 * when it answers to the label and tag and, where controls read alike, its row reads as the perceived one did; it is
 * acted on only when no element alike to it stands in such a row too.
 *
 * `container` is the selector of the scrolled container restored for the target, or null, found on the way of `path`,
 * the path of the target's record (where known). With `byPlace`, the target is a container, held to its place alone:
 * what it reads is what it scrolls through or holds, and changes by design, so the located element stands for it where
 * it has its tag and stands at `path`. With `byPlace` "unlessControl", so is a located element that is no control; a
 * control's content is its name, and it is held as any other. With `perceived` false, no record of the target was
 * perceived, and the located element stands for it only where it reads like no other element of the page.
 *
 * Answers {verdict, element, scope, found, row, order}: "same" with the located element; "moved" with the one element of
 * the container, or of the list around the located element, that stands for the target, and `scope`, that container or
 * null; or "changed" without an element. `found`, `row` and `order` tell what the located element reads, the text of
 * its row, and its order among the alike controls whose rows read so, where that tells it apart (else no `order`);
 * `displaced`, only for a container, that the located element has its tag but stands elsewhere.
 */
export function checkTarget(element, { container, byPlace = false, path = null, perceived = true, ...target }) {
  const rule = new Standing(target);
  const { found } = answersTo(element, target);
  const order = attempt(() => rule.orderOf(element), null);
  const seen = { found, row: attempt(() => rule.rowOf(element), ""), ...(order === null ? {} : { order }) };
  const same = { verdict: "same", element, scope: null, ...seen };
  const changed = { verdict: "changed", element: null, scope: null, ...seen };
  const isContainer = byPlace === true || (byPlace === "unlessControl" && !attempt(() => isControl(element), true));
  if (isContainer && isInPlace(element, target.tag, path)) return same;
  if (isContainer) return hasTag(element, target.tag) ? { ...changed, displaced: true } : changed;
  // Perceived nowhere, an element stands for the target where it answers to its label and tag and reads like no other.
  if (!perceived) return rule.standsFor(element) && !rule.hasAlike(element) ? same : changed;
  if (rule.standsAlone(element)) return same;
  const scope = container ? attempt(() => elementOnTheWay(container, path), null) : null;
  const within = container ? scope : rule.listAround(element);
  const standing = within ? rule.standing(within) : [];
  if (standing.length !== 1) return changed;
  return { verdict: "moved", element: standing[0], scope, ...seen };
}

/**
 * Where the target's locator finds nothing: the one element that stands for it, by the rule of `Standing`, in the
 * restored `container` (found on the way of `path`), or else in the document whose root element is `root`, its shadow
 * roots too. Answers {verdict: "moved", element, scope}, `scope` being that container or null; {verdict: "changed",
 * standing}, with how many stand for it, where elements that answer to its label and tag are shown there and not one
 * alone stands in its row, as where a list shows other rows than the target's; or {verdict: "unseen"} where none
 * answers, as where a list has not rendered its rows again: then nothing tells whether the target is still there.
 */
export function lookForUnlocated(
  root,
  { container, byPlace: _byPlace, path = null, perceived: _perceived, ...target },
) {
  // A target that its row's text does not tell apart, one that reads nothing or is told by its order alone, was its
  // node, which is gone: whatever stands at that order now, or reads like it, may be another row's.
  if (!target.rowText || (typeof target.rowOrder === "number" && target.rowOrder >= 0)) return { verdict: "unseen" };
  const rule = new Standing(target);
  const scope = container ? attempt(() => elementOnTheWay(container, path), null) : root;
  if (!scope) return { verdict: "unseen" };
  const standing = rule.standing(scope);
  if (standing.length === 1) return { verdict: "moved", element: standing[0], scope: container ? scope : null };
  return rule.answersWithin(scope) ? { verdict: "changed", standing: standing.length } : { verdict: "unseen" };
}

/**
 * The same, for a locator to be made from its answer: {verdict: "moved", path}, where `path` finds the element that
 * stands for the target from the container, or from the document; "unseen" also where no path leads there.
 */
export function unlocatedPath(root, input) {
  const { verdict, element, scope, ...answer } = lookForUnlocated(root, input);
  if (verdict !== "moved") return { verdict, ...answer };
  const path = pathTo(element, input.container && scope);
  return path ? { verdict, path } : { verdict: "unseen" };
}

/**
 * The check of `checkTarget`, for a locator to be made from its answer: {verdict: "same"}; {verdict: "moved", path},
 * where `path` finds the element that stands for the target from the container, or from the document; or {verdict:
 * "changed"}, also where no path leads there. Each tells what the located element reads, the text of its row and its
 * order.
 */
export default function (element, input) {
  const { verdict, element: standing, scope, ...seen } = checkTarget(element, input);
  if (verdict !== "moved") return { verdict, ...seen };
  const path = pathTo(standing, input.container && scope);
  return path ? { verdict, path, ...seen } : { verdict: "changed", ...seen };
}
