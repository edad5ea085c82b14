// Describes the JavaScript objects that hang off elements and the window as one graph with interned property names.
//
// An object is [is array, edges]; an edge is [name id, type code, is truthy] and, for an object, an array or an element,
// the child's object id or the element's id. Exhausting a budget truncates the graph and records why.

import { natives } from "../common/natives.js";
import { attempt, idOf } from "../common/dom.js";
import { jsonBytes } from "./json.js";

/** The host accepts no other values. */
const LIMITS = {
  maxDepth: 12,
  maxKeysPerObject: 256,
  maxObjectsPerRoot: 128,
  maxWindowDepth: 2,
  maxWindowObjects: 2048,
  maxWindowOwnKeys: 2048,
  maxObjects: 131072,
  maxEdges: 1000000,
  maxInternedKeys: 65536,
  maxKeyLength: 4096,
  maxArrayIndex: 1000000,
  maxElementIdLength: 16384,
};
const TYPE_CODES = natives.split(
  "undefined null boolean number string bigint symbol function object array element",
  " ",
);
const FORBIDDEN_NAMES = ["__proto__", "prototype", "constructor"];
const BYTES_PER_OBJECT = 8;

export const ELEMENT_WALK = {
  depth: LIMITS.maxDepth,
  objects: LIMITS.maxObjectsPerRoot,
  rootKeys: LIMITS.maxKeysPerObject,
};
export const WINDOW_WALK = {
  depth: LIMITS.maxWindowDepth,
  objects: LIMITS.maxWindowObjects,
  rootKeys: LIMITS.maxWindowOwnKeys,
};

export function classify(value) {
  if (value === null) return "null";
  if (typeof value !== "object") return typeof value;
  // A cross-origin window and a revoked proxy throw when looked at.
  return attempt(() => (value.nodeType === 1 ? "element" : Array.isArray(value) ? "array" : "object"), "object");
}

/** The first `limit` own keys; none where they cannot be read. Most elements have none, and are walked first. */
export function ownKeys(object, limit) {
  try {
    const keys = Object.keys(object);
    return keys.length > limit ? natives.slice(keys, 0, limit) : keys;
  } catch {
    return [];
  }
}

/** A value classified as an element may only look like one. */
export const elementIdOf = (value) => attempt(() => idOf(value)) ?? attempt(() => String(value.id ?? ""), "");

const isHugeIndex = (name) => natives.test(/^[1-9]\d*$/, name) && Number(name) > LIMITS.maxArrayIndex;

export class PropertyGraph {
  /** The graph as a snapshot carries it. */
  value = { keys: [], objects: [] };
  /** About the size of `value` as JSON. */
  bytes = 0;
  /** Why the graph stopped growing, or null. */
  truncationReason;

  #nameIds = new Map();
  #nodes = new Map();
  #counts = { edges: 0, roots: 0, rootBudgetStops: 0, maxObjectsVisitedInRoot: 0 };

  constructor(truncationReason = null) {
    this.truncationReason = truncationReason;
  }

  stats() {
    const { edges, ...walks } = this.#counts;
    return {
      objects: this.value.objects.length,
      edges,
      keys: this.value.keys.length,
      ...walks,
      truncated: this.truncationReason !== null,
      reason: this.truncationReason,
      limits: { ...LIMITS },
    };
  }

  /** Walks breadth first from `object`. Answers its object id, or -1 once the graph is truncated. */
  walk(object, budget) {
    if (this.truncationReason) return -1;
    this.#counts.roots++;
    const root = this.#register(object, false);
    if (!root) return -1;
    this.#expand(root, budget.rootKeys);
    if (root.children.length > 0) this.#walkBelow(root, budget);
    return root.id;
  }

  #walkBelow(root, budget) {
    const depths = new Map();
    let isOverBudget = false;
    function enqueue(nodes, depth) {
      for (const node of depth < budget.depth ? nodes : []) {
        if (depths.has(node)) continue;
        if (depths.size < budget.objects) depths.set(node, depth);
        else isOverBudget = true;
      }
    }

    enqueue(root.children, 1);
    for (const [node, depth] of depths) {
      if (this.truncationReason) break;
      this.#expand(node, LIMITS.maxKeysPerObject);
      enqueue(node.children, depth + 1);
    }
    if (isOverBudget) this.#counts.rootBudgetStops++;
    this.#counts.maxObjectsVisitedInRoot = Math.max(this.#counts.maxObjectsVisitedInRoot, depths.size);
  }

  /** Answers null, which is what the callers have to show for it. */
  #truncate(reason) {
    this.truncationReason ??= reason;
    return null;
  }

  #register(object, isArray) {
    const known = this.#nodes.get(object);
    if (known !== undefined) return known;
    if (this.#nodes.size >= LIMITS.maxObjects) return this.#truncate("object-count-budget");
    const node = { id: this.#nodes.size, object, isArray, edges: [], children: [], isExpanded: false };
    this.#nodes.set(object, node);
    const { objects } = this.value;
    objects[objects.length] = [Number(isArray), node.edges];
    this.bytes += BYTES_PER_OBJECT;
    return node;
  }

  #intern(name) {
    if (this.#nameIds.has(name)) return this.#nameIds.get(name);
    if (name.length > LIMITS.maxKeyLength) return null;
    if (this.#nameIds.size >= LIMITS.maxInternedKeys) return this.#truncate("key-count-budget");
    this.#nameIds.set(name, this.#nameIds.size);
    this.bytes += jsonBytes(name) + 1;
    return natives.push(this.value.keys, name) - 1;
  }

  #expand(node, keyLimit) {
    if (node.isExpanded) return;
    node.isExpanded = true;
    for (const name of ownKeys(node.object, keyLimit)) {
      if (this.truncationReason) break;
      const edge = natives.includes(FORBIDDEN_NAMES, name) ? null : this.#edgeFor(node, name);
      if (!edge) continue;
      natives.push(node.edges, edge);
      this.#counts.edges++;
    }
    if (node.edges.length > 0) this.bytes += jsonBytes(node.edges);
  }

  #edgeFor(node, name) {
    if (node.isArray && isHugeIndex(name)) return this.#truncate("array-index-budget");
    if (this.#counts.edges >= LIMITS.maxEdges) return this.#truncate("edge-count-budget");
    const nameId = this.#intern(name);
    const read = nameId === null ? null : attempt(() => ({ value: node.object[name] }));
    if (!read) return null;

    const type = classify(read.value);
    const edge = [nameId, natives.indexOf(TYPE_CODES, type), read.value ? 1 : 0];
    if (type === "element") {
      const id = elementIdOf(read.value);
      return id.length > LIMITS.maxElementIdLength ? this.#truncate("element-id-length-budget") : [...edge, id];
    }
    if (type !== "object" && type !== "array") return edge;
    const child = this.#register(read.value, type === "array");
    if (!child) return null;
    natives.push(node.children, child);
    return [...edge, child.id];
  }
}
