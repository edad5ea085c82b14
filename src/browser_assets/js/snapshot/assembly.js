// Adds one batch of candidates to a keyed snapshot: decides which elements get records and relates them by key.
//
// A candidate's subtree is expanded: its children, its open shadow tree and what it names by id get records. In a
// one-shot snapshot its ancestors are expanded too, which brings in the whole document. In the live collector, the one
// with a traversal cache, they are only linked, and subtrees that have not changed are not expanded twice.

import { natives } from "../common/natives.js";
import {
  childrenOf,
  elementById,
  frameElementOf,
  isElement,
  isShadowRoot,
  parentOf,
  rootNodeOf,
} from "../common/dom.js";
import { pageListeners } from "../common/listeners.js";
import { NodeKeys, ROOT_KEY, boundedKey } from "../common/node_key.js";
import { findElement, firstControlIn, referencedIds } from "./element_facts.js";
import { NodeRecords } from "./node_records.js";
import { WINDOW_WALK } from "./property_graph.js";

const NO_EVIDENCE = {};

export class Assembly {
  #snapshot;
  #records;
  #selectors;
  #cache;

  #keys = new NodeKeys();
  #claimedKeys = new Set();
  /**
   * Element to {key, record, isNew, isRenewed, isLinked, isExpanded}. The record is null when another element claimed
   * the key first; `isNew` when this batch made it, which lists no children yet; `isRenewed` when it replaces one that
   * an earlier batch made, or lies below one that does.
   */
  #nodes = new Map();
  #evidence = new Map();
  /** The elements of the subtrees of nodes described anew, whose nodes are described anew with them. */
  #renewing = new Set();
  #discoveryParents = new Map();
  #revisited = new Set();
  /** Record to element, for the records whose selector is still to be made. */
  #selectorless = new Map();
  /** Id references can form chains too long for recursion, so their targets wait here. */
  #awaitingExpansion = [];

  /** `boxes`, when given, holds boxes already read of elements, which the page has not changed since. */
  constructor(snapshot, { styleNames, selectors, boxes = null, cache = null }) {
    this.#snapshot = snapshot;
    this.#records = new NodeRecords(snapshot, styleNames, boxes);
    this.#selectors = selectors;
    this.#cache = cache;
  }

  /** Answers the candidates for which there was no element. */
  run(candidates) {
    const { value } = this.#snapshot;
    for (const selector of new Set(natives.map(candidates, (candidate) => candidate.selector))) {
      if (selector && this.#selectors.collides(selector)) this.#snapshot.put(value.collidingSelectors, selector, true);
    }
    // One candidate may get its record within the subtree of another, so all evidence is noted first.
    natives.forEach(
      natives.filter(candidates, ({ element }) => element),
      (candidate) => this.#noteEvidence(candidate),
    );
    const unresolved = natives.filter(candidates, (candidate) => !this.#addCandidate(candidate));

    this.#addRoot();
    this.#putSelectors();
    this.#snapshot.mergeListeners(pageListeners());
    value.graphStats = this.#snapshot.graph.stats();
    return unresolved;
  }

  #noteEvidence({ element, path, baseEvidence, discoveryRect, discoveryAncestors = [], standsFor }) {
    this.#evidence.set(element, { ...baseEvidence, path, discoveryRect, isRenewed: Boolean(standsFor) });
    natives.forEach([element, ...discoveryAncestors], (child, index) => {
      if (discoveryAncestors[index]) this.#discoveryParents.set(child, discoveryAncestors[index]);
    });
  }

  #addCandidate(candidate) {
    const { selector, path } = candidate;
    const { selToKey, pathToKey, collidingSelectors } = this.#snapshot.value;
    const element = candidate.element ?? findElement(candidate, selector in collidingSelectors);
    if (!isElement(element)) return false;
    const key = this.#expandWithReferences(element);

    // Between batches the first key stands, since the host has already been told of it, but for a path whose record
    // this candidate's stands in place of: that record is dropped.
    const mayMap = (map, name) => name && !(this.#cache && name in map);
    if (mayMap(selToKey, selector)) this.#snapshot.put(selToKey, selector, key);
    else if (selector && selToKey[selector] !== key) this.#snapshot.put(collidingSelectors, selector, true);
    const { standsFor } = candidate;
    if (standsFor?.path !== path && standsFor?.isLeft) this.#snapshot.remove(pathToKey, standsFor.path);
    if (mayMap(pathToKey, path) || standsFor) this.#snapshot.put(pathToKey, path, key);
    return true;
  }

  #addRoot() {
    const { value, graph, isDowngraded } = this.#snapshot;
    if (!value.nodes[ROOT_KEY]) {
      if (this.#cache) this.#nodeOf(document.documentElement);
      else this.#expandWithReferences(document.documentElement);
    }
    // The window's properties come after those of every element, as the graph numbers its objects in the order met.
    this.#records.readDeferred();
    const root = value.nodes[ROOT_KEY];
    if (!isDowngraded && root.windowPropertyRoot === undefined) {
      this.#snapshot.put(root, "windowPropertyRoot", graph.walk(window, WINDOW_WALK));
    }
  }

  // Every element of a subtree is asked for here, several times: no function is made for a call.
  #nodeOf(element) {
    const known = this.#nodes.get(element);
    if (known !== undefined) return known;
    const evidence = this.#evidence.get(element) ?? NO_EVIDENCE;
    const key = evidence.path && !element.isConnected ? boundedKey(`disc:${evidence.path}`) : this.#keys.of(element);
    const node = { key, record: null, isNew: false, isRenewed: false, isLinked: false, isExpanded: false };
    if (!this.#claimedKeys.has(key)) this.#claim(node, element, evidence);
    this.#nodes.set(element, node);
    return node;
  }

  /**
   * A node that an earlier batch described is described anew for an element whose record stands in place of its, and
   * so is every node below it: what the page shows there now is read, not what the earlier batch saw.
   */
  #claim(node, element, evidence) {
    const { key } = node;
    this.#claimedKeys.add(key);
    const held = this.#snapshot.value.nodes[key];
    const isBelowRenewed = this.#renewing.has(element);
    if (held && !evidence.isRenewed && !isBelowRenewed) {
      this.#records.complete(held, element, evidence);
      node.record = held;
      return;
    }
    node.record = this.#cache ? {} : { key, nodeType: 1 };
    node.isNew = true;
    node.isRenewed = Boolean(held) || isBelowRenewed;
    this.#records.create(key, node.record, element, evidence);
  }

  #expandWithReferences(element) {
    const key = this.#expand(element);
    while (this.#awaitingExpansion.length > 0) this.#expand(natives.pop(this.#awaitingExpansion));
    return key;
  }

  /**
   * `parentKey` is given when the parent is being expanded, and so lists the element itself; `root`, the root of the
   * parent's tree, with it.
   */
  #expand(element, parentKey = null, root = null) {
    const node = this.#nodeOf(element);
    if (!node.record || node.isExpanded) return node.key;
    node.isExpanded = true;
    const tree = this.#linkUpwards(element, node, parentKey, root);
    // A node made in this batch lists nothing below it yet, however unchanged the element.
    if (!node.isNew && this.#cache?.isCurrent(element, node.key)) this.#revisit(element);
    else this.#expandBelow(element, node, tree);
    this.#putSelector(element, node);
    return node.key;
  }

  #expandBelow(element, { key, record, isNew, isRenewed }, root) {
    const snapshot = this.#snapshot;
    const targets = this.#referencedBy(element, root);
    if (targets.length > 0) natives.push(this.#awaitingExpansion, ...targets);

    // Every element of a subtree passes here: plain loops, rather than a callback an element.
    const children = childrenOf(element);
    const { shadowRoot } = element;
    const shadowChildren = shadowRoot ? childrenOf(shadowRoot) : [];
    if (isRenewed) {
      for (let index = 0; index < children.length; index++) this.#renewing.add(children[index]);
      for (let index = 0; index < shadowChildren.length; index++) this.#renewing.add(shadowChildren[index]);
    }
    const childKeys = [];
    for (let index = 0; index < children.length; index++) childKeys[index] = this.#expand(children[index], key, root);
    snapshot.leadWithKeys(record, "childKeys", childKeys, isNew);

    if (shadowRoot) {
      this.#cache?.observe(shadowRoot);
      const shadowKeys = [];
      for (let index = 0; index < shadowChildren.length; index++)
        shadowKeys[index] = this.#expand(shadowChildren[index]);
      snapshot.leadWithKeys(record, "shadowChildKeys", shadowKeys, isNew);
      if (shadowRoot.delegatesFocus) snapshot.put(record, "shadowDelegatesFocus", true, isNew);
    }

    const control = firstControlIn(element);
    snapshot.put(record, "qsControl", control && this.#expand(control), isNew);
    const isPlain = shadowChildren.length === 0 && targets.length === 0;
    this.#cache?.remember(element, key, isPlain ? children : natives.concat(children, shadowChildren, targets));
  }

  #referencedBy(element, root = rootNodeOf(element)) {
    const ids = referencedIds(element);
    if (ids.length === 0) return ids;
    for (const id of ids) this.#cache?.rememberReference(root, id, element);
    return natives.filter(
      natives.map(ids, (id) => elementById(root, id)),
      Boolean,
    );
  }

  /** Brings the records of an unchanged subtree up to date with what no observer reports. */
  #revisit(root) {
    for (const [element, key] of this.#cache.subtreeOf(root, this.#revisited)) {
      if (!this.#nodes.has(element)) this.#records.completeUnobserved(this.#snapshot.value.nodes[key], element);
    }
  }

  /** Answers the root of the element's tree. `root`, when given, is that of its parent's. */
  #linkUpwards(element, node, parentKey = null, root = null) {
    const tree = root ?? rootNodeOf(element);
    if (node.isLinked) return tree;
    node.isLinked = true;
    const snapshot = this.#snapshot;
    const { record, isNew } = node;
    const host = isShadowRoot(tree) ? tree.host : null;
    const parent = parentOf(element) ?? (element.isConnected ? null : this.#discoveryParents.get(element));
    const frame = parent || host ? null : frameElementOf(tree);

    if (parent) {
      snapshot.put(record, "parentKey", parentKey ?? this.#reachAncestor(parent, "childKeys", node.key), isNew);
    } else if (host) {
      snapshot.put(record, "shadowHostKey", this.#reachAncestor(host, "shadowChildKeys", node.key), isNew);
    } else if (frame) snapshot.put(record, "frameHostKey", this.#reachAncestor(frame), isNew);
    if (host) snapshot.put(record, "rootShadowHostKey", this.#nodeOf(host).key, isNew);
    return tree;
  }

  #reachAncestor(ancestor, listField, childKey) {
    if (!this.#cache) return this.#expand(ancestor);
    const node = this.#nodeOf(ancestor);
    if (!node.record) return node.key;
    if (listField) this.#snapshot.appendKey(node.record, listField, childKey);
    if (!node.isLinked) {
      this.#linkUpwards(ancestor, node);
      this.#putSelector(ancestor, node);
    }
    return node.key;
  }

  /** Holds the selector's place in the record; `#putSelectors` makes it. */
  #putSelector(element, { record }) {
    if (record.selector !== undefined || this.#selectorless.has(record)) return;
    record.selector = undefined;
    this.#selectorless.set(record, element);
  }

  /** Made one after another, apart from the rest of the work, selectors cost much less. */
  #putSelectors() {
    natives.forEach(this.#selectorless, (element, record) =>
      this.#snapshot.put(record, "selector", this.#evidence.get(element)?.selector ?? this.#selectors.of(element)),
    );
    this.#selectorless.clear();
  }
}
