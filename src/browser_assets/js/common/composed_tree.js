// One document as the composed tree: a shadow root's content lies below its host, and a slot shows the nodes assigned
// to it. What tells the rows of a list apart is read over this tree, so that a component is a row of the list that holds
// it and reads what it shows.

import { natives } from "./natives.js";
import { containerOf, shadowRootOf } from "./container.js";
import {
  assignedNodesOf,
  attempt,
  cached,
  childNodesOf,
  isElement,
  isShadowRoot,
  isSlot,
  parentNodeOf,
  parentOf,
  rootNodeOf,
  shownChildNodes,
} from "./dom.js";

/** Shadow trees nest at most this deep where they are looked for without the bootstrap's registry. */
const MAX_SHADOW_DEPTH = 16;

/** The node above in the composed tree of one document: the parent element, or the host of a shadow root's child. */
export function composedUpOf(node) {
  const parent = parentOf(node);
  if (parent) return parent;
  const above = parentNodeOf(node);
  return isShadowRoot(above) ? above.host : null;
}

/**
 * How many of `nodes` each of their ancestors in the composed tree holds, as `get(ancestor)`, and `has(node)`, whether
 * the node is one of those ancestors. Each ancestor is reached once, however many of the nodes lie below it.
 */
export function heldCounts(nodes) {
  const indexes = new Map();
  // By index: how many nodes an ancestor holds, and the index of the ancestor above it, or -1. An ancestor is numbered
  // after every ancestor above it, so that counting from the last index adds each count to the one above it complete.
  const counts = [];
  const aboves = [];
  const climbed = [];
  for (const node of nodes) {
    const parent = composedUpOf(node);
    if (!parent) continue;
    let index = indexes.get(parent);
    if (index === undefined) {
      climbed.length = 0;
      for (let above = parent; above && (index = indexes.get(above)) === undefined; above = composedUpOf(above)) {
        climbed[climbed.length] = above;
      }
      for (let step = climbed.length - 1; step >= 0; step--) {
        const numbered = counts.length;
        counts[numbered] = 0;
        aboves[numbered] = index ?? -1;
        indexes.set(climbed[step], numbered);
        index = numbered;
      }
    }
    counts[index]++;
  }
  for (let index = counts.length - 1; index >= 0; index--) {
    if (aboves[index] >= 0) counts[aboves[index]] += counts[index];
  }
  return { get: (ancestor) => counts[indexes.get(ancestor)], has: (ancestor) => indexes.has(ancestor) };
}

/** Whether `node` is `ancestor` or lies below it, in its light tree or in a shadow tree. */
export function composedContains(ancestor, node) {
  for (let depth = 0; node && depth < MAX_SHADOW_DEPTH; depth++) {
    if (node === ancestor || ancestor.contains(node)) return true;
    const root = rootNodeOf(node);
    // `document.host` may be an element that the page named "host".
    node = root === document ? null : root.host;
  }
  return false;
}

/** The document that holds `node`, through every shadow root around it. */
export const documentOf = (node) => node.ownerDocument ?? node;

/**
 * The shadow roots of `document`'s connected hosts, open and closed: those that the shadow bootstrap registered, else,
 * where it did not run, the open ones found below the document.
 */
function shadowRootsOf(document) {
  const registered = attempt(() => containerOf(document)?.__SHADOW_REGISTRY__?.roots, null);
  if (registered) {
    const roots = [];
    for (const root of registered) {
      if (root.host.isConnected && root.host.ownerDocument === document) natives.push(roots, root);
    }
    return roots;
  }
  // Without the registry no closed root is known; an open one is its host's own property, read without a lookup of
  // the registry for each element of a long page.
  const found = [];
  const collect = (scope, depth) => {
    const elements = natives.querySelectorAll(scope, "*");
    for (let index = 0; index < elements.length; index++) {
      const root = elements[index].shadowRoot;
      if (!isShadowRoot(root)) continue;
      natives.push(found, root);
      if (depth < MAX_SHADOW_DEPTH) collect(root, depth + 1);
    }
  };
  return attempt(() => (collect(document, 0), found), found);
}

/** The roots around `node`, innermost first, each with the node or host that stands for `node` in it. */
function liftsOf(node) {
  const lifts = [];
  for (let at = node; at;) {
    const root = rootNodeOf(at);
    natives.push(lifts, { root, node: at });
    at = isShadowRoot(root) ? root.host : null;
  }
  return lifts;
}

/**
 * Orders two nodes of one document, given with the roots around them (`liftsOf`), as a walk of the composed tree meets
 * them: a host before its shadow content.
 */
function composedOrder([first, firstLifts], [second, secondLifts]) {
  if (first === second) return 0;
  for (const { root, node } of firstLifts) {
    const other = natives.find(secondLifts, (lift) => lift.root === root)?.node;
    if (!other) continue;
    // One lies in a shadow tree of the other, or of a host that the other holds.
    if (node === other) return node === first ? -1 : 1;
    return node.compareDocumentPosition(other) & 4 ? -1 : 1;
  }
  return 0;
}

/** The elements in the order of the composed tree; the roots around each are found once. */
export function inComposedOrder(elements) {
  const sorted = natives.sort(
    natives.map(elements, (element) => [element, liftsOf(element)]),
    composedOrder,
  );
  return natives.map(sorted, ([element]) => element);
}

/**
 * The composed tree of one document, as it is now: valid while the DOM is unchanged, so that one serves one script call.
 */
export class ComposedTree {
  #document;
  #roots = null;
  /** The nodes whose own tree misses what they show: shadow hosts, slots that show assigned nodes, and their holders. */
  #showing = null;
  #hosted = new Map();

  constructor(document) {
    this.#document = document;
  }

  /** The shadow roots of the document's hosts. */
  get roots() {
    this.#roots ??= shadowRootsOf(this.#document);
    return this.#roots;
  }

  up(node) {
    return composedUpOf(node);
  }

  /** The shadow roots whose hosts are `scope` or lie below it. */
  #rootsWithin(scope) {
    if (this.roots.length === 0) return [];
    if (scope === this.#document) return this.roots;
    return cached(this.#hosted, scope, () => natives.filter(this.roots, (root) => composedContains(scope, root.host)));
  }

  /**
   * The elements at or below `scope` that `selector` finds: those of its own tree in their order, then those of each
   * shadow tree within it (`inComposedOrder` puts them all in the order of the composed tree).
   */
  queryAll(scope, selector) {
    const found = [];
    const add = (inScope) => {
      for (let index = 0; index < inScope.length; index++) found[found.length] = inScope[index];
    };
    add(natives.querySelectorAll(scope, selector));
    for (const root of this.#rootsWithin(scope)) add(natives.querySelectorAll(root, selector));
    return found;
  }

  /**
   * The same, and the elements that the slots at or below `scope` show from outside it, with what they hold: a scroller
   * in a shadow root shows in its cells the content that its host's children give them. Each is found once, those of
   * `scope`'s own trees first.
   */
  queryShown(scope, selector) {
    const found = this.queryAll(scope, selector);
    if (this.roots.length === 0) return found;
    const slots = this.queryAll(scope, "slot");
    for (let index = 0; index < slots.length; index++) {
      if (!isSlot(slots[index])) continue;
      const assigned = assignedNodesOf(slots[index]);
      for (let at = 0; at < assigned.length; at++) {
        const node = assigned[at];
        if (!isElement(node) || composedContains(scope, node)) continue;
        if (natives.matches(node, selector)) found[found.length] = node;
        const held = this.queryShown(node, selector);
        for (let inner = 0; inner < held.length; inner++) found[found.length] = held[inner];
      }
    }
    return found;
  }

  /** Whether what `node`'s own tree holds misses what the composed tree shows at or below it. */
  shows(node) {
    if (this.#showing === null) this.#showing = this.#showingNodes();
    return this.#showing.has(node);
  }

  #showingNodes() {
    const showing = new Set();
    const climb = (from) => {
      for (let node = from; node && !showing.has(node); node = composedUpOf(node)) showing.add(node);
    };
    for (const root of this.roots) {
      climb(root.host);
      const slots = natives.querySelectorAll(root, "slot");
      for (let index = 0; index < slots.length; index++) {
        if (isSlot(slots[index]) && assignedNodesOf(slots[index]).length > 0) climb(slots[index]);
      }
    }
    return showing;
  }

  /** The nodes that `node` shows: those of its shadow root, or the nodes assigned to a slot, else its own children. */
  shownChildren(node) {
    if (!this.shows(node)) return childNodesOf(node);
    const root = isElement(node) ? attempt(() => shadowRootOf(node), null) : null;
    return root ? childNodesOf(root) : shownChildNodes(node);
  }
}
