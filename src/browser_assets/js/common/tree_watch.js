// Mutation observers that see into every tree shown within what they watch.
//
// An observer of a node sees the node's own tree alone: the shadow root of an element below it, open or closed, is a
// tree of its own, and so is every root within that one. A list whose rows stand in a component's root, below the
// scroller that deals them, changes nothing that a watch of the scroller would see. The shadow bootstrap registers
// every root that a document's elements attach, so a watch here observes each registered root that lies within a node
// it watches, and takes up those attached or brought within it later: the first time it is read after that, each such
// root counts as a change, since what it held was shown without the watch seeing it come.
//
// A page may hold thousands of roots, and a watch is read every frame while a page settles, so a read looks only at
// what came since the last one: the roots registered since, and the hosts within the elements that were added. A root
// that lies outside is not kept; should its host be brought within later, the record of that addition finds it. A root
// registered for a host that stands within already (attached to it later, or handed over as markup declared it) comes
// with no record at all, so the registry tells the watch of each root as it registers it.

import { builtins } from "./builtins.js";
import { natives } from "./natives.js";
import { containerOf } from "./container.js";
import { attempt, childNodesOf, isElement, isShadowRoot, listedNodes, parentNodeOf } from "./dom.js";

const isDocument = (node) => node?.nodeType === 9;

/**
 * The shadow bootstrap's registry for the document of `node`: a map of each host to what it knows of the host's root,
 * whose `roots` are every root that it registered, detached ones too, in the order they were attached.
 */
function registryOf(node) {
  const inDocument = isDocument(node) ? node.documentElement : node;
  return (inDocument && containerOf(inDocument)?.__SHADOW_REGISTRY__) || null;
}

/** Whether `node` is a document, or the element of one or its body. */
function holdsItsDocument(node) {
  if (isDocument(node)) return true;
  const document = node.ownerDocument;
  return node === document?.documentElement || node === document?.body;
}

/** Whether `node` is shown within `top`, a document or a node: it is `top`, or lies below it through hosts above. */
function shownWithin(node, top) {
  if (isDocument(top)) return node.isConnected && node.ownerDocument === top;
  for (let above = node; above; above = parentNodeOf(above) ?? (isShadowRoot(above) ? above.host : null)) {
    if (above === top) return true;
  }
  return false;
}

/** Whether the shadow root `root` is shown within `top`: its host is. */
function liesWithin(root, top) {
  const { host } = root;
  return Boolean(host?.isConnected) && shownWithin(host, top);
}

/** The roots that `registry` holds for `node`, if an element, and for the elements within it, through those roots. */
function registeredRootsWithin(node, registry) {
  const found = [];
  const hosting = (element) => {
    const root = registry.get(element)?.shadowRoot;
    if (!isShadowRoot(root) || root.host !== element) return;
    natives.push(found, root);
    within(root);
  };
  const within = (tree) => {
    const elements = natives.querySelectorAll(tree, "*");
    for (let index = 0; index < elements.length; index++) hosting(elements[index]);
  };
  if (isElement(node)) hosting(node);
  within(node);
  return found;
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
  /**
   * Of each registry's roots, an iterator and how many it has given. A registry only grows, and its iterator goes on
   * to the roots added after it was made, so each read is handed those registered since the last one alone.
   */
  #unread = new Map();
  /** The roots observed; none is taken up twice. */
  #taken = new WeakSet();
  /** The roots taken up since the last read, which it answers as changes. */
  #arrived = [];
  /** What each registry that it reads is to call as it registers a root, as [listeners, heard]. */
  #listening = [];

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
    this.#takeUpRegistered();
    natives.push(this.#watched, [node, options]);
    const registry = registryOf(node);
    if (!registry?.roots) return;
    if (!this.#unread.has(registry.roots)) {
      this.#unread.set(registry.roots, this.#readingFromEnd(registry.roots));
      this.#listen(registry);
    }
    // What the node holds now was there before the watch, and is no change. Where the node holds nearly all of its
    // document, its roots are found among the registered ones, rather than by a look at each of its elements.
    const within = holdsItsDocument(node)
      ? natives.filter([...registry.roots], (root) => liesWithin(root, node))
      : registeredRootsWithin(node, registry);
    for (const root of within) this.#takeUp(root, options, false);
  }

  /** The records not yet handed out, and one for each root taken up since the last call. */
  takeRecords() {
    const records = natives.slice(this.#observer.takeRecords(), 0);
    this.#note(records);
    this.#takeUpRegistered();
    const arrived = this.#arrived;
    this.#arrived = [];
    for (const root of arrived) natives.push(records, arrivalOf(root));
    return records;
  }

  disconnect() {
    this.#observer.disconnect();
    for (const [listeners, heard] of this.#listening) natives.call(builtins().Set.prototype.delete, listeners, heard);
    this.#listening = [];
    this.#watched = [];
    this.#unread.clear();
    this.#taken = new WeakSet();
    this.#arrived = [];
  }

  /** An element added within a watched tree may be a host, or hold hosts, whose roots are now within it too. */
  #note(records) {
    const looked = new Map();
    for (const { type, target, addedNodes } of records) {
      if (type !== "childList" || addedNodes.length === 0) continue;
      if (!looked.has(target)) looked.set(target, this.#watchHolding(target));
      const [registry, watch] = looked.get(target);
      if (!watch) continue;
      for (const added of listedNodes(addedNodes)) {
        // One moved on since is found by the record of where it went, if that is watched.
        if (!isElement(added) || parentNodeOf(added) !== target) continue;
        for (const root of registeredRootsWithin(added, registry)) this.#takeUp(root, watch[1], true);
      }
    }
  }

  /** The registry of `target`'s document, and the watch that it is shown within; none when it holds no roots. */
  #watchHolding(target) {
    const registry = registryOf(target);
    if (!registry?.roots?.size) return [registry, null];
    return [registry, natives.find(this.#watched, ([node]) => shownWithin(target, node))];
  }

  /** Takes up the roots registered since the last look that lie within a watched tree. */
  #takeUpRegistered() {
    for (const [roots, reading] of this.#unread) {
      // An iterator that has come to the end stays there, so it is asked only for roots that it has not given.
      while (reading.given < roots.size) {
        const { value: root, done } = reading.iterator.next();
        if (done) break;
        reading.given++;
        const watch = natives.find(this.#watched, ([node]) => liesWithin(root, node));
        if (watch) this.#takeUp(root, watch[1], true);
      }
    }
  }

  /** Takes up each root that `registry` registers from now on, as it does, where it lies within a watched tree. */
  #listen({ listeners }) {
    if (!listeners) return;
    const heard = () => this.#takeUpRegistered();
    natives.call(builtins().Set.prototype.add, listeners, heard);
    natives.push(this.#listening, [listeners, heard]);
  }

  /** A reading of `roots` that starts after those registered so far. */
  #readingFromEnd(roots) {
    const iterator = natives.call(builtins().Set.prototype.values, roots);
    for (let given = 0; given < roots.size; given++) iterator.next();
    return { iterator, given: roots.size };
  }

  #takeUp(root, options, isChange) {
    if (this.#taken.has(root)) return;
    this.#taken.add(root);
    // A root that cannot be observed counts as a change once, as every root taken up does.
    attempt(() => this.#observer.observe(root, options));
    if (isChange) natives.push(this.#arrived, root);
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
