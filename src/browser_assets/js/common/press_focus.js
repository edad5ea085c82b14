// Where the last press of the pointer landed, where the focus was then, and which element took the focus after it, as
// the window's capture listeners saw them. Typing reads them to tell a focus that a click on its target gave from one
// that stayed where it was or that the page moved there by itself.
//
// The listeners stay on the window for good. They are installed before the page's scripts when the action bootstrap
// runs, and lazily otherwise; either way no listener of the page can keep an event from them (`window_hearing.js`).

import { natives } from "./natives.js";
import { attempt, isElement } from "./dom.js";
import { shadowRootOf } from "./container.js";
import { composedContains } from "./composed_tree.js";
import { hearOnWindow, keepHearing } from "./window_hearing.js";

const MAX_SHADOW_DEPTH = 16;

/** The element that holds the focus in `ownerDocument`, however deep in shadow trees, the closed ones known included. */
function focusIn(ownerDocument) {
  let active = attempt(() => ownerDocument.activeElement, null);
  for (let depth = 0; active && depth < MAX_SHADOW_DEPTH; depth++) {
    const inner = attempt(() => shadowRootOf(active)?.activeElement, null);
    if (!inner || inner === active) break;
    active = inner;
  }
  return active;
}

export function installPressFocus(state) {
  if (state.__PRESS_FOCUS_LISTENING__) return keepHearing(state);
  state.__PRESS_FOCUS_LISTENING__ = true;
  hearOnWindow(state, ["pointerdown"], (event) => {
    const from = focusIn(event.target?.ownerDocument ?? document);
    state.__LAST_PRESS__ = { path: natives.composedPath(event), from, took: null, down: null };
  });
  // The mousedown of the press, whose default, once the page's listeners have run, moves the focus or keeps it.
  hearOnWindow(state, ["mousedown"], (event) => {
    const press = state.__LAST_PRESS__;
    if (press && !press.down) press.down = event;
  });
  // The innermost element that the window sees: in a closed shadow root, that is its host.
  hearOnWindow(state, ["focusin"], (event) => {
    const press = state.__LAST_PRESS__;
    if (press && !state.__FOCUS_UNHEARD__) press.took = natives.composedPath(event)[0] ?? event.target;
  });
}

/**
 * The last press of this window: `path`, the composed path of its event from the innermost element the window saw;
 * `from`, the element that held the focus when it came; `took`, the element that last took the focus since, or null
 * when the focus has not moved since; and `down`, its mousedown event, once dispatched. Null when there was no press.
 */
export function lastPress(state) {
  installPressFocus(state);
  return state.__LAST_PRESS__ ?? null;
}

/**
 * The element of `ownerDocument` that holds the focus where the last press gave it the focus without landing on it, as
 * the editor that a click on a table's cell opens in the cell: what the page opened for the press, and may close once
 * it renders the place anew. Null where the focus stayed where it was or went to what was pressed or around it.
 */
export function focusOpenedByPress(state, ownerDocument) {
  const press = lastPress(state);
  const focused = focusIn(ownerDocument);
  if (!press?.took || !focused || focused === ownerDocument.body || focused === ownerDocument.documentElement) {
    return null;
  }
  if (!composedContains(press.took, focused) || (press.from && composedContains(focused, press.from))) return null;
  // From the window, a press in a closed shadow root landed on its host, and what it landed on inside is not known.
  const [innermost] = press.path;
  const intoClosedRoot = isElement(innermost) && !innermost.shadowRoot && shadowRootOf(innermost);
  if (intoClosedRoot && composedContains(innermost, focused)) return null;
  return natives.includes(press.path, focused) ? null : focused;
}

/** Whether the page kept the last press from moving the focus, as a widget does that handles its presses itself. */
export function pressKeptFocus(state) {
  return lastPress(state)?.down?.defaultPrevented === true;
}

/** Gives `element` the focus back without the move counting as one that followed the last press. */
export function refocusUnheard(state, element) {
  installPressFocus(state);
  state.__FOCUS_UNHEARD__ = true;
  try {
    attempt(() => element.focus({ preventScroll: true }));
  } finally {
    state.__FOCUS_UNHEARD__ = false;
  }
}
