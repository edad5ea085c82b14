// Where the last press of the pointer landed, and which element took the focus after it, as the window's capture
// listeners saw them. Typing reads them to tell a focus that a click on its target gave from one that stayed where it
// was or that the page moved there by itself.
//
// The listeners stay on the window for good. They are installed before the page's scripts when the action bootstrap
// runs, and lazily otherwise; either way no listener of the page can keep an event from them (`window_hearing.js`).

import { natives } from "./natives.js";
import { hearOnWindow } from "./window_hearing.js";

export function installPressFocus(state) {
  if (state.__PRESS_FOCUS_LISTENING__) return;
  state.__PRESS_FOCUS_LISTENING__ = true;
  hearOnWindow(
    state,
    ["pointerdown"],
    (event) => (state.__LAST_PRESS__ = { path: natives.composedPath(event), took: null }),
  );
  // The innermost element that the window sees: in a closed shadow root, that is its host.
  hearOnWindow(state, ["focusin"], (event) => {
    const press = state.__LAST_PRESS__;
    if (press) press.took = natives.composedPath(event)[0] ?? event.target;
  });
}

/**
 * The last press of this window: `path`, the composed path of its event from the innermost element the window saw,
 * and `took`, the element that last took the focus since, or null when the focus has not moved since; null when there
 * was no press.
 */
export function lastPress(state) {
  installPressFocus(state);
  return state.__LAST_PRESS__ ?? null;
}
