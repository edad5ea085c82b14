// The objects that the runtime may name. An object keeps one id for life. It is counted up each time it is handed out
// and down each time it is released, and cannot be named at zero, so a leak and a use after release both show.

import { RpcError, badRequest } from "./errors.js";
import { kindOf } from "./kinds.js";
import { MARKER } from "./values.js";

export class ReferenceTable {
  #ids = new WeakMap();
  #entries = new Map();
  #nextId = 1;
  #onEnter;

  /** `onEnter(object)` is called whenever an object enters the table. */
  constructor(onEnter) {
    this.#onEnter = onEnter;
  }

  /** A reference that the runtime owns and must release. */
  handOut(object) {
    this.#enter(object).count += 1;
    return this.mention(object);
  }

  /** A reference that stays the SDK's: valid for ever, and never counted as held. */
  lend(object) {
    this.#enter(object).lent = true;
    return this.mention(object);
  }

  /** The wire form alone, which keeps nothing alive. */
  mention(object) {
    if (!this.#ids.has(object)) this.#ids.set(object, `ref-${this.#nextId++}`);
    return { [MARKER]: "reference", id: this.#ids.get(object), kind: kindOf(object) };
  }

  resolve(reference, expectedKind) {
    const entry = this.#find(reference);
    if (!entry) throw new RpcError("BRIDGE_UNKNOWN_REFERENCE", `${reference.kind} ${reference.id} is not held`);
    if (expectedKind && entry.kind !== expectedKind) throw badRequest(`expected a ${expectedKind}, not ${entry.kind}`);
    return entry.object;
  }

  /** Counts one hand-out down. Returns `{ object, last }`, or nothing when the runtime does not hold the reference. */
  release(reference) {
    const entry = this.#find(reference);
    if (!entry || entry.count === 0) return undefined;
    entry.count -= 1;
    const last = entry.count === 0 && !entry.lent;
    if (last) this.#entries.delete(reference.id);
    return { object: entry.object, last };
  }

  /** Makes `reference` name `successor` from now on. */
  rebind(reference, successor) {
    const entry = this.#find(reference);
    this.#ids.delete(entry.object);
    if (!this.#ids.has(successor)) this.#ids.set(successor, reference.id);
    entry.object = successor;
  }

  /** The hand-outs not yet released, by kind. */
  countsByKind() {
    const counts = {};
    for (const { kind, count } of this.#entries.values()) {
      if (count > 0) counts[kind] = (counts[kind] ?? 0) + count;
    }
    return counts;
  }

  #enter(object) {
    const { id, kind } = this.mention(object);
    if (!this.#entries.has(id)) {
      this.#entries.set(id, { object, kind, count: 0, lent: false });
      this.#onEnter(object);
    }
    return this.#entries.get(id);
  }

  #find(reference) {
    if (reference?.[MARKER] !== "reference") throw badRequest(`not a reference: ${JSON.stringify(reference)}`);
    const entry = this.#entries.get(reference.id);
    if (entry && entry.kind !== reference.kind) throw badRequest(`${reference.id} is not a ${reference.kind}`);
    return entry;
  }
}
