// Stands between a snippet and the SDK's objects: it disarms `close` and keeps track of the operations that the
// snippet starts. It guards against a careless snippet. It is no sandbox: the snippet has the SDK process's full rights.

import { natives } from "../../../browser_assets/js/common/natives.js";

/** Deep enough for `{ has: locator }` and `{ mask: [locator] }`. */
const MAX_ARGUMENT_DEPTH = 3;

const isObject = (value) => value !== null && (typeof value === "object" || typeof value === "function");

/** Holds for the objects of any realm. */
function isPlainObject(value) {
  if (!isObject(value)) return false;
  const prototype = Object.getPrototypeOf(value);
  return prototype === null || Object.getPrototypeOf(prototype) === null;
}

/** A proxy must answer such a property with its true value. */
function isFixed(object, key) {
  const property = Object.getOwnPropertyDescriptor(object, key);
  return property?.configurable === false && property.writable === false;
}

export class Supervisor {
  #operations = [];
  #proxyOf = new WeakMap();
  #originalOf = new WeakMap();
  #ownMethods;

  /** `ownMethods.get(object)`, where given, holds methods that the snippet calls in place of the object's own. */
  constructor(ownMethods = new Map()) {
    this.#ownMethods = ownMethods;
  }

  /** The snippet's view of `value`. */
  wrap(value) {
    if (!isObject(value) || this.#originalOf.has(value)) return value;
    if (!this.#proxyOf.has(value)) {
      const proxy = typeof value.then === "function" ? this.#track(value) : this.#guard(value);
      this.#proxyOf.set(value, proxy);
      this.#originalOf.set(proxy, value);
    }
    return this.#proxyOf.get(value);
  }

  /** Waits for every operation, those started meanwhile too, and throws the first failure that nobody handled. */
  async finish() {
    for (const operation of this.#operations) await operation.settled;
    const unhandled = natives.find(this.#operations, ({ failed, consumed }) => failed && !consumed);
    if (unhandled) throw unhandled.error;
  }

  #guard(object) {
    return new Proxy(object, {
      get: (target, key) => {
        if (isFixed(target, key)) return target[key];
        if (key === "close") return async () => {};
        const own = this.#ownMethods.get(target)?.[key];
        return this.wrap(own ?? target[key]);
      },
      apply: (method, receiver, args) => {
        // An array's methods run on the proxy, so that their callbacks get guarded elements.
        const self = Array.isArray(receiver) ? receiver : this.#unwrap(receiver, 0);
        const originals = natives.map(args, (argument) => this.#unwrap(argument, MAX_ARGUMENT_DEPTH));
        return this.wrap(Reflect.apply(method, self, originals));
      },
    });
  }

  #track(thenable) {
    const promise = natives.then(Promise.resolve(thenable), (value) => this.#wrapResolved(value));
    const operation = { consumed: false, failed: false };
    operation.settled = natives.catch(promise, (error) => Object.assign(operation, { failed: true, error }));
    natives.push(this.#operations, operation);

    return new Proxy(promise, {
      get: (target, key) => {
        if (!natives.includes(["then", "catch", "finally"], key)) return target[key];
        return (...handlers) => {
          operation.consumed = true;
          return this.wrap(target[key](...handlers));
        };
      },
    });
  }

  /** Data stays as it is: a record read from the page may have a `close` of its own. */
  #wrapResolved(value) {
    if (this.#originalOf.has(value) || isPlainObject(value)) return value;
    return Array.isArray(value) ? natives.map(value, (element) => this.#wrapResolved(element)) : this.wrap(value);
  }

  /** Playwright compares the objects that it is handed by identity. */
  #unwrap(value, depth) {
    if (this.#originalOf.has(value)) return this.#originalOf.get(value);
    if (depth === 0) return value;
    if (Array.isArray(value)) return natives.map(value, (element) => this.#unwrap(element, depth - 1));
    if (!isPlainObject(value)) return value;
    return Object.fromEntries(
      natives.map(Object.entries(value), ([key, member]) => [key, this.#unwrap(member, depth - 1)]),
    );
  }
}
