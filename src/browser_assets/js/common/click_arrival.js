// Which elements a pointer click reached, as capture listeners on the window saw it.
//
// The listeners stay on the window for good and record only while a click is armed: the first press, release and click
// after arming, each by the innermost element of its event's path. They are installed before the page's scripts when
// the action bootstrap runs, so that they hear the events before any listener of the page, and lazily otherwise; either
// way no listener of the page can keep an event from them (`window_hearing.js`). Whoever arms a click may also hand
// over a watcher, which hears every event of the gesture, the focus moving included, and may keep it from the page.

import { natives } from "./natives.js";
import { hearOnWindow } from "./window_hearing.js";

const RECORDED = { pointerdown: "pressed", pointerup: "released", click: "clicked" };
/** What one press of a button makes the page hear, besides what is recorded. */
const GESTURE = ["mousedown", "mouseup", "auxclick", "contextmenu", "dblclick", "focus"];
const HEARD = natives.concat(Object.keys(RECORDED), GESTURE);

export function installClickArrival(state) {
  if (state.__CLICK_ARRIVAL_LISTENING__) return;
  state.__CLICK_ARRIVAL_LISTENING__ = true;
  const record = (event) => {
    const arrival = state.__CLICK_ARRIVAL__;
    if (!arrival) return;
    const reached = natives.composedPath(event)[0] ?? event.target;
    arrival.watch?.(event, reached, arrival);
    const slot = RECORDED[event.type];
    if (slot && !arrival[slot]) arrival[slot] = reached;
  };
  hearOnWindow(state, HEARD, record);
}

/**
 * Starts a record for the next click; one armed before is dropped. `watch(event, reached, arrival)`, when given, hears
 * each event of the gesture before it is recorded.
 */
export function armClickArrival(state, watch = null) {
  installClickArrival(state);
  state.__CLICK_ARRIVAL__ = { pressed: null, released: null, clicked: null, watch };
  state.__CLICK_ARMED_HERE__ = true;
}

/** The record of the click armed last, which no later read sees again; null when there is none. */
export function takeClickArrival(state) {
  const arrival = state.__CLICK_ARRIVAL__ ?? null;
  state.__CLICK_ARRIVAL__ = null;
  return arrival;
}

/** The record of the click armed last, which stays armed; null when there is none. */
export const armedClickArrival = (state) => state.__CLICK_ARRIVAL__ ?? null;

/** Whether a click was armed in this document, read or not: a document that replaced the one that armed it was not. */
export const armedClickHere = (state) => state.__CLICK_ARMED_HERE__ === true;
