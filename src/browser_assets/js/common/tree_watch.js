// Mutation observers that see into every tree shown within what they watch.
//
// An observer of a node sees the node's own tree alone: the shadow root of an element below it, open or closed, is a
// tree of its own, and so is every root within that one. A list whose rows stand in a component's root, below the
// scroller that deals them, changes nothing that a watch of the scroller would see. The shadow bootstrap registers
// every root that a document's elements attach, so a watch here observes each registered root that lies within a node
// it watches, and takes up those attached or brought within it later: the first time it is read after that, each such
// root counts as a change, since what it held was shown without the watch seeing it come.

import { natives } from "./natives.js";
import { containerOf } from "./container.js";
import { attempt, childNodesOf, isElement, isShadowRoot, listedNodes, parentNodeOf } from "./dom.js";

const isDocument = (node) => node?.nodeType === 9;

/** The roots that the shadow bootstrap has registered for the document of `node`, every one it ever attached. */
function registeredRootsOf(node) {
  const inDocument = isDocument(node) ? node.documentElement : node;
  return (inDocument && containerOf(inDocument)?.__SHADOW_REGISTRY__?.roots) || null;
}

/** Whether the shadow root `root` is shown within `top`, a document or a node: its host is, through hosts above. */
function liesWithin(root, top) {
  const { host } = root;
  if (!host?.isConnected) return false;
  if (isDocument(top)) return host.ownerDocument === top;
  for (let node = host; node; node = parentNodeOf(node) ?? (isShadowRoot(node) ? node.host : null)) {
    if (node === top) return true;
  }
  return false;
}

/** A record of the change that a root taken up stands for: what it holds has come. */
const arrivalOf = (root) => ({
  type: "childList",
  target: root,
  addedNodes: childNodesOf(root),
  removedNodes: [],
  previousSibling: null,
  nextSibling: null,
  attributeName: null,
  attributeNamespace: null,
  oldValue: null,
});

/** A mutation observer of trees and of every shadow root within them, those attached later included. */
export class TreeObserver {
  #observer;
  /** What `observe` was asked to watch, as [node, options]. */
  #watched = [];
  /** The registered roots not within a watched tree when last looked at. */
  #outside = new Set();
  /** How many roots of each registry have been looked at; a registry only grows. */
  #lookedAt = new Map();
  #mayHoldNewRoots = false;

  /** `callback`, when given, is that of a plain observer, and is handed the records of the watched trees. */
  constructor(callback = null) {
    this.#observer = new MutationObserver((records) => {
      this.#note(records);
      callback?.(records);
    });
  }

  /** Observes `node` and every shadow root within it with `options`; one that fails to start throws, as a plain one. */
  observe(node, options) {
    this.#observer.observe(node, options);
    natives.push(this.#watched, [node, options]);
    const roots = registeredRootsOf(node);
    if (roots && !this.#lookedAt.has(roots)) this.#lookedAt.set(roots, 0);
    this.#mayHoldNewRoots = true;
    this.#takeUp();
  }

  /** The records not yet handed out, and one for each root taken up since the last call. */
  takeRecords() {
    const records = natives.slice(this.#observer.takeRecords(), 0);
    this.#note(records);
    for (const root of this.#takeUp()) natives.push(records, arrivalOf(root));
    return records;
  }

  disconnect() {
    this.#observer.disconnect();
    this.#watched = [];
    this.#outside.clear();
  }

  /** An element added anywhere may be a host, or hold one, that is now within a watched tree. */
  #note(records) {
    if (this.#mayHoldNewRoots) return;
    this.#mayHoldNewRoots = natives.some(
      records,
      (record) => record.type === "childList" && natives.some(listedNodes(record.addedNodes), isElement),
    );
  }

  /** Observes the roots that have come within a watched tree, and answers them. */
  #takeUp() {
    for (const [roots, count] of this.#lookedAt) {
      if (roots.size === count) continue;
      let index = 0;
      for (const root of roots) if (index++ >= count) this.#outside.add(root);
      this.#lookedAt.set(roots, roots.size);
      this.#mayHoldNewRoots = true;
    }
    if (!this.#mayHoldNewRoots) return [];
    this.#mayHoldNewRoots = false;
    const taken = [];
    for (const root of this.#outside) {
      const watch = natives.find(this.#watched, ([node]) => liesWithin(root, node));
      if (!watch) continue;
      // A root that cannot be observed counts as a change once, as every root taken up does.
      attempt(() => this.#observer.observe(root, watch[1]));
      this.#outside.delete(root);
      natives.push(taken, root);
    }
    return taken;
  }
}

/**
 * A tree observer whose records are kept until they are taken. A plain observer hands its records to its callback at
 * the end of the task, so that `takeRecords()` after an await, such as one for the next frame, misses them.
 */
export class ChangeRecorder {
  #records = [];
  #observer = new TreeObserver((records) => {
    for (const record of records) natives.push(this.#records, record);
  });

  observe(root, options) {
    this.#observer.observe(root, options);
  }

  /** What changed since the last call. */
  takeRecords() {
    const taken = this.#records;
    this.#records = [];
    for (const record of this.#observer.takeRecords()) natives.push(taken, record);
    return taken;
  }

  disconnect() {
    this.#observer.disconnect();
    this.#records = [];
  }
}
