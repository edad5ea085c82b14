// Capture listeners on the window that hear every event of their types, whatever the page's own listeners do.
//
// A window's capture listeners run in the order they were added, before any other listener of an event. The action
// bootstrap adds these before the page's scripts run; but in a document that it reached only once the page's scripts
// had run (the page that a session attached to, or one where it did not run at all), a listener that the page added
// first can stop the event at once, and those added later would never hear it. So an event that is stopped at once
// while it is dispatched is heard at that moment by each of these that has not heard it yet. Each hears an event once.
//
// `document.open()` erases every listener of the window whose document it opens, as a script that writes a frame's
// document does: `keepHearing` asks the window whether it still calls these, and adds them again where it does not.

import { natives } from "./natives.js";
import { CONTAINER_NAME, builtins } from "./builtins.js";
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

/** The listeners on the window, each as [types, listener], and one that tells that the window still calls them. */
function hearingsOf(state) {
  if (state.__WINDOW_HEARINGS__) return state.__WINDOW_HEARINGS__;
  // A type of its own, which no page can have learnt to listen for.
  const type = `${CONTAINER_NAME}.hearing.${natives.slice(natives.toString(Math.random(), 36), 2)}`;
  const hearings = { type, listening: [[[type], () => (hearings.answered = true)]], answered: false };
  state.__WINDOW_HEARINGS__ = hearings;
  listen(hearings.listening[0]);
  return hearings;
}

function listen([types, listener]) {
  for (let index = 0; index < types.length; index++) natives.addEventListener(window, types[index], listener, true);
}

/** Has `listener` hear each event of `types` on its way through the window, once, from the capture phase on. */
export function hearOnWindow(state, types, listener) {
  const heard = new WeakSet();
  const hear = (event) => {
    if (!natives.includes(types, event.type) || heard.has(event)) return;
    heard.add(event);
    listener(event);
  };
  const hearing = [types, hear];
  natives.push(hearingsOf(state).listening, hearing);
  listen(hearing);
  natives.push(hearersOf(state), hear);
}

/** Adds the listeners on the window again where the window no longer calls them. */
export function keepHearing(state) {
  const hearings = state.__WINDOW_HEARINGS__;
  const { PointerEvent } = builtins();
  if (!hearings || !PointerEvent) return;
  hearings.answered = false;
  attempt(() => natives.dispatchEvent(window, new PointerEvent(hearings.type, { bubbles: false })));
  if (hearings.answered) return;
  for (let index = 0; index < hearings.listening.length; index++) listen(hearings.listening[index]);
}
