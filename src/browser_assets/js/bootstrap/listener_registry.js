// Keeps account of the page's event listeners, which the DOM itself does not disclose.

import { natives } from "../common/natives.js";
import { attempt, cached, dictionary } from "../common/dom.js";
import { afterwards, patchMethod } from "./patching.js";

const MAX_LOGGED_CHANGES = 512;

const capturesOf = (options) => options === true || Boolean(options?.capture);

function findEntry(entries, fn, capture) {
  for (const entry of entries ?? []) {
    if (entry.fn === fn && entry.capture === capture) return entry;
  }
  return null;
}

function logChange(state, change) {
  const changes = state.__ACTION_REGISTRY_CHANGES__;
  natives.push(changes, { generation: ++state.__ACTION_REGISTRY_GENERATION__, ...change });
  if (changes.length > MAX_LOGGED_CHANGES) natives.shift(changes);
  state.__ACTION_REGISTRY_CHANGE_FLOOR__ = changes[0].generation;
}

export function installListenerRegistry(state) {
  const registry = new WeakMap();
  state.__ACTION_REGISTRY__ = registry;
  state.__ACTION_REGISTRY_GENERATION__ ??= 0;
  state.__ACTION_REGISTRY_CHANGES__ = [];
  state.__ACTION_REGISTRY_CHANGE_FLOOR__ = state.__ACTION_REGISTRY_GENERATION__ + 1;

  function add(target, type, fn, capture) {
    const entries = (cached(registry, target, dictionary)[type] ??= new Set());
    if (findEntry(entries, fn, capture)) return;
    entries.add({ fn, capture });
    logChange(state, { target, type, operation: "add", beforeCount: entries.size - 1, afterCount: entries.size });
  }

  function remove(target, type, fn, capture) {
    const entries = registry.get(target)?.[type];
    if (!entries?.delete(findEntry(entries, fn, capture))) return;
    logChange(state, { target, type, operation: "remove", beforeCount: entries.size + 1, afterCount: entries.size });
  }

  // A bare `addEventListener(...)` has no receiver and means the window. The DOM ignores a null listener.
  const recording = (change) =>
    afterwards((target, [type, fn, options]) => {
      if (fn) change(target ?? window, String(type), fn, capturesOf(options));
    });
  patchMethod(EventTarget.prototype, "addEventListener", recording(add));
  patchMethod(EventTarget.prototype, "removeEventListener", recording(remove));
  patchMethod(EventTarget.prototype, "dispatchEvent", (proceed, target, [event]) => {
    if (registry.get(target ?? window)?.[event?.type]?.size) attempt(() => (event.__delivered = true));
    return proceed();
  });
}
