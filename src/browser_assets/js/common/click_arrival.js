// Which elements a pointer click reached, as the page's own capture listeners on the window saw it.
//
// The listeners stay on the window for good and record only while a click is armed: the first press, release and click
// after arming, each by the innermost element of its event's path. They are installed before the page's scripts when
// the action bootstrap runs, so that they hear the events before any listener of the page can stop them, and lazily
// otherwise.

import { natives } from "./natives.js";

const RECORDED = { pointerdown: "pressed", pointerup: "released", click: "clicked" };

export function installClickArrival(state) {
  if (state.__CLICK_ARRIVAL_LISTENING__) return;
  state.__CLICK_ARRIVAL_LISTENING__ = true;
  const record = (event) => {
    const arrival = state.__CLICK_ARRIVAL__;
    const slot = RECORDED[event.type];
    if (!arrival || arrival[slot]) return;
    arrival[slot] = natives.composedPath(event)[0] ?? event.target;
  };
  for (const type in RECORDED) window.addEventListener(type, record, true);
}

/** Starts a record for the next click; one armed before is dropped. */
export function armClickArrival(state) {
  installClickArrival(state);
  state.__CLICK_ARRIVAL__ = { pressed: null, released: null, clicked: null };
  state.__CLICK_ARMED_HERE__ = true;
}

/** The record of the click armed last, which no later read sees again; null when there is none. */
export function takeClickArrival(state) {
  const arrival = state.__CLICK_ARRIVAL__ ?? null;
  state.__CLICK_ARRIVAL__ = null;
  return arrival;
}

/** Whether a click was armed in this document, read or not: a document that replaced the one that armed it was not. */
export const armedClickHere = (state) => state.__CLICK_ARMED_HERE__ === true;
