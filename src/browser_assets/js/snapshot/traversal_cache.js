// Knows which subtrees have not changed since the live collector expanded them, so that a later batch can reuse them.
//
// A change makes the elements around it dirty. A change whose reach is unknown advances the epoch, which invalidates all.

import { natives } from "../common/natives.js";
import { container } from "../common/container.js";
import { cached, composedParentOf, elementById, isElement, isShadowRoot } from "../common/dom.js";
import { listenerChangesSince, listenerGeneration } from "../common/listeners.js";
import { ID_REFERENCE_ATTRIBUTES } from "./element_facts.js";

const OBSERVED = {
  childList: true,
  subtree: true,
  characterData: true,
  attributeFilter: ["id", "contenteditable", ...ID_REFERENCE_ATTRIBUTES],
};

export class TraversalCache {
  #observer = new MutationObserver((records) => this.#apply(records));
  #observedRoots = new WeakSet();
  #epoch = 0;
  #listenerGeneration = listenerGeneration();

  /** Element to {key, epoch, edges}, the edges being the elements that its expansion led to. */
  #expansions = new Map();
  #elementOfKey = new Map();
  /** Tree root to id to {target, sources}. */
  #references = new Map();
  /** Element to those that name it by id. */
  #dependents = new Map();
  #dirty = new WeakSet();
  /** Whether any element has been marked dirty: until then every expansion is clean, and none is unmarked. */
  #hasMarked = false;

  constructor() {
    this.observe(document);
  }

  observe(root) {
    if (this.#observedRoots.has(root)) return;
    this.#observedRoots.add(root);
    this.#observer.observe(root, OBSERVED);
  }

  disconnect() {
    this.#observer.disconnect();
  }

  remember(element, key, edges) {
    this.#expansions.set(element, { key, epoch: this.#epoch, edges });
    this.#elementOfKey.set(key, element);
    if (this.#hasMarked) this.#dirty.delete(element);
  }

  rememberReference(root, id, source) {
    const ids = cached(this.#references, root, () => new Map());
    const reference = cached(ids, id, () => ({ target: elementById(root, id), sources: new Set() }));
    reference.sources.add(source);
    if (reference.target) cached(this.#dependents, reference.target, () => new Set()).add(source);
  }

  isCurrent(element, key) {
    const expansion = this.#expansions.get(element);
    if (expansion?.key !== key || expansion.epoch !== this.#epoch || this.#dirty.has(element)) return false;
    // Without the bootstraps, new listeners and shadow roots would go unnoticed.
    const state = container();
    const isWatched = state.__SHADOW_BOOTSTRAP_INSTALLED__ && typeof this.#listenerGeneration === "number";
    return (
      isWatched && element.isConnected && element.ownerDocument === document && this.#elementOfKey.get(key) === element
    );
  }

  /** Yields [element, key] for what was expanded from `root`, leaving out and adding to `visited`. */
  *subtreeOf(root, visited) {
    const pending = [root];
    while (pending.length > 0) {
      const element = natives.pop(pending);
      const expansion = this.#expansions.get(element);
      if (!expansion || visited.has(element)) continue;
      visited.add(element);
      yield [element, expansion.key];
      for (const edge of expansion.edges) natives.push(pending, edge);
    }
  }

  /** Takes in everything that has happened since the last batch. */
  refresh() {
    const changes = { subtrees: [], elements: [] };
    for (const root of container().__SHADOW_REGISTRY__?.roots ?? []) {
      if (!root.host.isConnected || this.#observedRoots.has(root)) continue;
      this.observe(root);
      natives.push(changes.elements, root.host);
    }
    this.#noteListenerChanges(changes);
    this.#noteRetargetedReferences(changes);
    this.#markDirty(changes);
    this.#apply(this.#observer.takeRecords());
  }

  #noteListenerChanges(changes) {
    const logged = listenerChangesSince(this.#listenerGeneration);
    this.#listenerGeneration = listenerGeneration();
    if (logged)
      natives.push(
        changes.subtrees,
        ...natives.filter(
          natives.map(logged, ({ target }) => target),
          isElement,
        ),
      );
    else this.#epoch++;
  }

  #noteRetargetedReferences(changes) {
    for (const [root, ids] of this.#references) {
      for (const [id, { target, sources }] of ids) {
        if (elementById(root, id) === target) continue;
        // The sources register again when they are next expanded.
        ids.delete(id);
        for (const source of sources) natives.push(changes.elements, source);
      }
    }
  }

  #apply(records) {
    const changes = { subtrees: [], elements: [] };
    const elementAt = (node) => (isShadowRoot(node) ? node.host : node);
    for (const { type, target, attributeName, addedNodes, removedNodes } of records) {
      // Editability is inherited, also across shadow roots.
      if (attributeName === "contenteditable") this.#epoch++;
      if (type === "characterData") natives.push(changes.elements, elementAt(target.parentNode));
      else for (const node of [elementAt(target), ...addedNodes, ...removedNodes]) natives.push(changes.subtrees, node);
    }
    this.#markDirty(changes);
  }

  /** Marks the `elements` and all of the `subtrees`, then whatever contains or names a marked element. */
  #markDirty({ subtrees, elements }) {
    const marked = new Set(natives.filter([...subtrees, ...elements], isElement));
    const visited = new Set();
    for (const root of subtrees) {
      for (const [element] of this.subtreeOf(root, visited)) marked.add(element);
    }
    for (const element of marked) {
      this.#hasMarked = true;
      this.#dirty.add(element);
      const parent = composedParentOf(element);
      if (parent) marked.add(parent);
      for (const source of this.#dependents.get(element) ?? []) marked.add(source);
    }
  }
}
