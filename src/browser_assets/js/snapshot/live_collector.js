// Grows one snapshot from the batches of live elements that a scan discovers, and hands it to the host once.
//
// Running out of a graph budget only costs the property graph. Only the byte caps of the whole snapshot fail a scan.

import { PageSelectors } from "../selector/page_selectors.js";
import { Assembly } from "./assembly.js";
import { captureInvalid, encodeSnapshot, serialize } from "./encoding.js";
import { KeyedSnapshot } from "./keyed_snapshot.js";
import { TraversalCache } from "./traversal_cache.js";

/** The next exact check comes after this share of the room that is left has been used. */
const CHECK_INTERVAL_SHARE = 1 / 4;

export class LiveCollector {
  version = 1;
  compactTransport;

  #settings;
  #isAborted = false;
  #snapshot;
  #cache;
  #observedPaths;
  #nextCheckBytes;
  #answer;

  /** `settings` is {styleNames, caps, transport}. */
  constructor(settings) {
    this.#settings = settings;
    this.compactTransport = settings.transport;
    this.reset();
  }

  /**
   * A caller that has just made the candidates' selectors passes its PageSelectors, to share their work, and the boxes
   * that it has read of elements since the page last changed, by element.
   */
  observe(candidates, selectors = new PageSelectors(), boxes = null) {
    this.#requireNotAborted();
    if (this.#answer) throw captureInvalid("collector was already finalized");
    if (!Array.isArray(candidates)) throw captureInvalid("candidates must be an array");
    if (candidates.length === 0) return { observed: 0 };

    const paths = this.#newPathsOf(candidates);
    const [unresolved] = this.#assemble(candidates, selectors, boxes);
    if (unresolved) throw captureInvalid(`unresolved live candidate path=${unresolved.path}`);
    for (const path of paths) this.#observedPaths.add(path);
    this.#enforceByteCaps();
    return { observed: candidates.length };
  }

  /** Takes the path out of the snapshot: the scan has withdrawn every record of it. */
  withdraw(path) {
    this.#requireNotAborted();
    this.#snapshot.remove(this.#snapshot.value.pathToKey, path);
    this.#observedPaths.delete(path);
  }

  hasObserved(path) {
    return this.#observedPaths.has(path);
  }

  finalize(transport) {
    this.#requireNotAborted();
    if ((transport ?? null) !== this.compactTransport) throw captureInvalid("compact transport mismatch");
    if (!this.#answer) {
      this.#assemble([], new PageSelectors());
      this.#answer = this.#encode(this.#measureAndShedGraph()).answer;
    }
    return this.#answer;
  }

  reset() {
    this.#requireNotAborted();
    this.#cache?.disconnect();
    this.#cache = new TraversalCache();
    this.#snapshot = new KeyedSnapshot();
    this.#observedPaths = new Set();
    this.#nextCheckBytes = this.#settings.caps.encoded;
    this.#answer = null;
  }

  abort() {
    this.#isAborted = true;
    this.#cache?.disconnect();
    this.#cache = this.#snapshot = this.#answer = null;
  }

  #requireNotAborted() {
    if (this.#isAborted) throw captureInvalid("collector was aborted");
  }

  #newPathsOf(candidates) {
    const paths = new Set();
    for (const candidate of candidates) {
      if (!candidate?.element) throw captureInvalid("live candidate is missing its Element reference");
      const { path, isRetaken } = candidate;
      if (!path) throw captureInvalid("live candidate is missing its path");
      // A later position of the scan may record another element at a path recorded before, with the window elsewhere:
      // the snapshot keeps the place that the path names.
      if (paths.has(path) || (this.#observedPaths.has(path) && isRetaken !== true)) {
        throw captureInvalid(`duplicate candidate path=${path}`);
      }
      paths.add(path);
    }
    return paths;
  }

  #assemble(candidates, selectors, boxes = null) {
    const snapshot = this.#snapshot;
    this.#cache.refresh();
    const { styleNames } = this.#settings;
    const unresolved = new Assembly(snapshot, { styleNames, selectors, boxes, cache: this.#cache }).run(candidates);
    if (snapshot.graph.truncationReason && !snapshot.isDowngraded) this.#downgrade(snapshot.graph.truncationReason);
    return unresolved;
  }

  #downgrade(reason) {
    this.#snapshot.downgrade(reason);
    this.#nextCheckBytes = this.#settings.caps.encoded;
  }

  /** Serializes the snapshot, without its graph if that makes it too large. */
  #measureAndShedGraph() {
    const plain = serialize(this.#snapshot.value);
    this.#snapshot.calibrate(plain.bytes);
    if (this.#snapshot.isDowngraded || plain.bytes <= this.#settings.caps.graphEnriched) return plain;
    this.#downgrade("serialized-byte-budget");
    return serialize(this.#snapshot.value);
  }

  #encode(plain) {
    return encodeSnapshot(this.#snapshot, this.#settings, this.#observedPaths.size, plain);
  }

  #enforceByteCaps() {
    const snapshot = this.#snapshot;
    const { caps } = this.#settings;
    if (!snapshot.isDowngraded && snapshot.estimatedBytes() > caps.graphEnriched) this.#measureAndShedGraph();
    if (snapshot.estimatedBytes() <= Math.min(this.#nextCheckBytes, caps.decoded)) return;

    const { plainBytes, encodedBytes } = this.#encode();
    this.#nextCheckBytes = plainBytes + Math.max(1, Math.floor((caps.encoded - encodedBytes) * CHECK_INTERVAL_SHARE));
    snapshot.calibrate(plainBytes);
  }
}
