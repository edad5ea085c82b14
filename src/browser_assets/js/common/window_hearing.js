// Capture listeners on the window that hear every event of their types, whatever the page's own listeners do.
//
// A window's capture listeners run in the order they were added, before any other listener of an event. The action
// bootstrap adds these before the page's scripts run; but in a document that it reached only once the page's scripts
// had run (the page that a session attached to, or one where it did not run at all), a listener that the page added
// first can stop the event at once, and those added later would never hear it. So an event that is stopped at once
// while it is dispatched is heard at that moment by each of these that has not heard it yet. Each hears an event once.

import { natives } from "./natives.js";
import { attempt } from "./dom.js";
import { patchMethod } from "../bootstrap/patching.js";

function hearersOf(state) {
  if (state.__WINDOW_HEARERS__) return state.__WINDOW_HEARERS__;
  const hearers = [];
  state.__WINDOW_HEARERS__ = hearers;
  patchMethod(Event.prototype, "stopImmediatePropagation", (proceed, event) => {
    // Only an event on its way through this window is heard.
    if (attempt(() => natives.includes(natives.composedPath(event), window), false)) {
      for (let index = 0; index < hearers.length; index++) attempt(() => hearers[index](event));
    }
    return proceed();
  });
  return hearers;
}

/** Has `listener` hear each event of `types` on its way through the window, once, from the capture phase on. */
export function hearOnWindow(state, types, listener) {
  const heard = new WeakSet();
  const hear = (event) => {
    if (!natives.includes(types, event.type) || heard.has(event)) return;
    heard.add(event);
    listener(event);
  };
  for (let index = 0; index < types.length; index++) window.addEventListener(types[index], hear, true);
  natives.push(hearersOf(state), hear);
}
