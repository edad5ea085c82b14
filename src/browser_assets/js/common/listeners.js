// Reads the listener registry of the action bootstrap.

import { natives } from "./natives.js";
import { container, containerOf } from "./container.js";
import { dictionary } from "./dom.js";

function countsIn(state, target, minimum) {
  const listeners = state?.__ACTION_REGISTRY__?.get(target);
  const counts = dictionary();
  for (const type in listeners) {
    if (listeners[type].size >= minimum) counts[type] = listeners[type].size;
  }
  return counts;
}

export const hasListenerRecord = (element) => Boolean(containerOf(element)?.__ACTION_REGISTRY__?.has(element));

/** Event type to number of listeners, including types whose listeners have all been removed. */
export const listenerCounts = (element) => countsIn(containerOf(element), element, 0);

export const activeListenerCounts = (element) => countsIn(containerOf(element), element, 1);

/** Whether the element has a listener of its own scrolling, added or set as its handler. */
export const listensToScrolling = (element) =>
  typeof element.onscroll === "function" || activeListenerCounts(element).scroll > 0;

/** What a snapshot says about the document's and the window's listeners. */
export function pageListeners() {
  const winListeners = countsIn(container(), window, 0);
  return {
    docListeners: countsIn(container(), document, 0),
    docOnclickFn: typeof document.onclick === "function",
    winListeners,
    winPwMarker: "__playwright_global_listeners_check__" in winListeners,
  };
}

export const listenerGeneration = () => container().__ACTION_REGISTRY_GENERATION__;

/** The registry's changes after `generation`; null when its log no longer covers them all. */
export function listenerChangesSince(generation) {
  const { __ACTION_REGISTRY_CHANGES__: log, __ACTION_REGISTRY_CHANGE_FLOOR__: floor } = container();
  const current = listenerGeneration();
  if (generation === current) return [];
  const changes = log ? natives.filter(log, (change) => change.generation > generation) : [];
  return generation >= floor - 1 && natives.at(changes, -1)?.generation === current ? changes : null;
}
