// The keyed snapshot while it grows, with a running estimate of its size so that it seldom has to be measured whole.
//
// The estimate only decides when to measure. No snapshot is shed of its graph, compacted or refused on it.

import { natives } from "../common/natives.js";
import { cached, dictionary } from "../common/dom.js";
import { jsonBytes, memberBytes, roughJsonBytes } from "./json.js";
import { PropertyGraph } from "./property_graph.js";

/** Whether `list` begins with `keys`. Every record's children are looked at: a plain loop. */
function leads(keys, list) {
  for (let index = 0; index < keys.length; index++) if (list[index] !== keys[index]) return false;
  return true;
}

export class KeyedSnapshot {
  graph = new PropertyGraph();
  /** True once the property graph has been given up. */
  isDowngraded = false;

  /** The snapshot as the host reads it. */
  value = {
    snapshotVersion: 3,
    nodes: dictionary(),
    selToKey: dictionary(),
    pathToKey: dictionary(),
    collidingSelectors: dictionary(),
    viewport: { innerWidth: window.innerWidth, innerHeight: window.innerHeight },
    docListeners: dictionary(),
    docOnclickFn: false,
    winListeners: dictionary(),
    winPwMarker: false,
    propertyGraph: this.graph.value,
    graphStats: this.graph.stats(),
  };

  #documents = [document];
  /** The members of each list of child keys. */
  #listed = new WeakMap();
  /** Record to key. New records are measured together, once they are complete. */
  #unmeasured = new Map();
  #bytesWithoutGraph = jsonBytes(this.value);

  documentIndex(owner) {
    // Most elements are the scanned document's own.
    if (owner === document) return 0;
    if (!natives.includes(this.#documents, owner)) natives.push(this.#documents, owner);
    return natives.indexOf(this.#documents, owner);
  }

  addRecord(key, record) {
    this.value.nodes[key] = record;
    this.#unmeasured.set(record, key);
  }

  /**
   * Sets a field of a record or an entry of one of the snapshot's maps; `undefined` sets nothing. `isNew` tells of a
   * record added since the snapshot was last measured, which the next estimate measures whole: every record is given
   * many fields, and none of them is counted on its own then.
   */
  put(holder, name, value, isNew = false) {
    if (value === undefined) return;
    if (!isNew && holder[name] === undefined && !this.#unmeasured.has(holder))
      this.#bytesWithoutGraph += memberBytes(name, value);
    holder[name] = value;
  }

  /** Takes an entry out of one of the snapshot's maps. */
  remove(holder, name) {
    if (holder[name] === undefined) return;
    if (!this.#unmeasured.has(holder)) this.#bytesWithoutGraph -= memberBytes(name, holder[name]);
    delete holder[name];
  }

  /** Adds `key` to a record's list of keys unless it is there. */
  appendKey(record, field, key) {
    this.put(record, field, record[field] ?? []);
    const members = cached(this.#listed, record[field], (list) => new Set(list));
    if (members.has(key)) return;
    members.add(key);
    natives.push(record[field], key);
    if (!this.#unmeasured.has(record)) this.#bytesWithoutGraph += jsonBytes(key) + 1;
  }

  /**
   * Makes `keys` the head of a record's list. Keys that only an earlier batch saw stay behind them. `isNew` is as for
   * `put`.
   */
  leadWithKeys(record, field, keys, isNew = false) {
    const list = record[field] ?? [];
    if (record[field] && leads(keys, list)) return;
    const merged = list.length === 0 ? keys : [...new Set([...keys, ...list])];
    if (!isNew && !this.#unmeasured.has(record)) this.#bytesWithoutGraph += jsonBytes(merged) - jsonBytes(list);
    record[field] = merged;
  }

  mergeListeners({ docListeners, docOnclickFn, winListeners, winPwMarker }) {
    const keepLarger = (counts, news) => {
      for (const type in news) this.put(counts, type, Math.max(counts[type] ?? 0, news[type]));
    };
    keepLarger(this.value.docListeners, docListeners);
    keepLarger(this.value.winListeners, winListeners);
    this.value.docOnclickFn ||= docOnclickFn;
    this.value.winPwMarker ||= winPwMarker;
  }

  estimatedBytes() {
    natives.forEach(
      this.#unmeasured,
      (key, record) => (this.#bytesWithoutGraph += key.length + roughJsonBytes(record) + 4),
    );
    this.#unmeasured.clear();
    return this.#bytesWithoutGraph + this.graph.bytes;
  }

  /** Replaces the estimate by an exact size. */
  calibrate(bytes) {
    this.#unmeasured.clear();
    this.#bytesWithoutGraph = bytes - this.graph.bytes;
  }

  /** Drops the property graph for good, recording why. */
  downgrade(reason) {
    for (const record of Object.values(this.value.nodes)) {
      delete record.propertyRoot;
      delete record.windowPropertyRoot;
    }
    this.isDowngraded = true;
    this.graph = new PropertyGraph(reason);
    this.value.propertyGraph = this.graph.value;
    this.value.graphStats = this.graph.stats();
    this.calibrate(jsonBytes(this.value));
  }
}
