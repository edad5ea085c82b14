// Replaces platform functions by wrappers that a page cannot tell from the originals by name, length or source text.

import { container } from "../common/container.js";
import { attempt } from "../common/dom.js";

const nativeSource = (name) => `function ${name}() { [native code] }`;

function installNativeMask() {
  const sources = new WeakMap();
  const nativeToString = Function.prototype.toString;
  const { toString } = {
    toString() {
      return sources.get(this) ?? Reflect.apply(nativeToString, this, []);
    },
  };
  sources.set(toString, nativeSource("toString"));
  Object.defineProperty(Function.prototype, "toString", { value: toString, writable: true, configurable: true });
  return { add: (fn, text) => void sources.set(fn, text) };
}

function wrap(previous, around) {
  // A method, unlike a function expression, has no `prototype`, and neither has a native function.
  const { wrapper } = {
    wrapper(...args) {
      return around(() => Reflect.apply(previous, this, args), this, args);
    },
  };
  Object.defineProperties(wrapper, { name: { value: previous.name }, length: { value: previous.length } });
  (container().__nativeMask__ ??= installNativeMask()).add(wrapper, nativeSource(previous.name));
  return wrapper;
}

/**
 * Routes calls of `owner[name]` through `around(proceed, receiver, args)`, where `proceed()` calls the previous
 * function with `args` as they then are. A function that is missing or cannot be replaced stays as it was.
 */
export function patchMethod(owner, name, around) {
  attempt(() => {
    if (typeof owner[name] === "function") owner[name] = wrap(owner[name], around);
  });
}

/** The same for the setter of an accessor property. */
export function patchSetter(owner, name, around) {
  attempt(() => {
    const { get, set } = Object.getOwnPropertyDescriptor(owner, name);
    if (get && set) Object.defineProperty(owner, name, { set: wrap(set, around) });
  });
}

/** An `around` that calls `effect(receiver, args)` once the previous function has returned. */
export const afterwards = (effect) => (proceed, receiver, args) => {
  const result = proceed();
  effect(receiver, args);
  return result;
};
