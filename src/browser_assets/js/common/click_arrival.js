// Which elements a pointer click reached, as capture listeners on the window saw it.
//
// The listeners stay on the window for good and record only while a click is armed: the first press, release and click
// after arming, each by the innermost element of its event's path. They are installed before the page's scripts when
// the action bootstrap runs, so that they hear the events before any listener of the page, and lazily otherwise; either
// way no listener of the page can keep an event from them (`window_hearing.js`). Whoever arms a click may also hand
// over a watcher, which hears every event of the gesture, the focus moving included, and may keep it from the page.
//
// Seen from the window, an event inside a closed shadow root has the root's host as its innermost element, wherever in
// the root it went. So a click armed on an element inside closed roots is heard in each of those roots as well, for as
// long as it is armed: there the event names the element that it went to, which is then recorded in the host's place,
// and the watcher hears it once more by that element.

import { natives } from "./natives.js";
import { attempt, isShadowRoot, rootNodeOf } from "./dom.js";
import { hearOnWindow, keepHearing } from "./window_hearing.js";

const RECORDED = { pointerdown: "pressed", pointerup: "released", click: "clicked" };
/** What one press of a button makes the page hear, besides what is recorded. */
const GESTURE = ["mousedown", "mouseup", "auxclick", "contextmenu", "dblclick", "focus"];
const HEARD = natives.concat(Object.keys(RECORDED), GESTURE);

/**
 * Has the record hear `event`, which reached `reached`: the first event of each recorded kind is recorded, and an
 * event heard again deeper in the page, inside a closed root, is recorded by the element that it reached there.
 */
function hear(arrival, event, reached) {
  const slot = RECORDED[event.type];
  const isRecorded = slot !== undefined && (!arrival[slot] || arrival.heard[slot] === event);
  arrival.watch?.(event, reached, arrival);
  if (!isRecorded) return;
  arrival[slot] = reached;
  arrival.heard[slot] = event;
  // The elements that the event went through as it was dispatched: the page may take the element that it reached out
  // of the target right after, as a cell does whose content an editor opened by the press replaces.
  arrival.paths[slot] = natives.composedPath(event);
}

export function installClickArrival(state) {
  if (state.__CLICK_ARRIVAL_LISTENING__) return keepHearing(state);
  state.__CLICK_ARRIVAL_LISTENING__ = true;
  const record = (event) => {
    const arrival = state.__CLICK_ARRIVAL__;
    if (arrival) hear(arrival, event, natives.composedPath(event)[0] ?? event.target);
  };
  hearOnWindow(state, HEARD, record);
}

/** The closed shadow roots that hold `element`, outermost first. */
function closedRootsAbove(element) {
  const roots = [];
  for (let root = rootNodeOf(element); isShadowRoot(root); root = rootNodeOf(root.host)) {
    if (attempt(() => root.mode, "") === "closed") natives.unshift(roots, root);
  }
  return roots;
}

/** Has the record hear the events of the gesture in each closed root that holds `element`; answers how to stop. */
function hearInClosedRoots(arrival, element) {
  const listener = (event) => hear(arrival, event, natives.composedPath(event)[0] ?? event.target);
  const roots = element ? attempt(() => closedRootsAbove(element), []) : [];
  for (const root of roots) for (const type of HEARD) natives.addEventListener(root, type, listener, true);
  return () => {
    for (const root of roots) for (const type of HEARD) natives.removeEventListener(root, type, listener, true);
  };
}

/**
 * Starts a record for the next click on `element`; one armed before is dropped. `watch(event, reached, arrival)`, when
 * given, hears each event of the gesture before it is recorded, and once more where it is heard again inside a closed
 * root, by the element that it reached there.
 */
export function armClickArrival(state, watch = null, element = null) {
  installClickArrival(state);
  takeClickArrival(state);
  const arrival = { pressed: null, released: null, clicked: null, heard: {}, paths: {}, watch };
  arrival.stopHearing = hearInClosedRoots(arrival, element);
  state.__CLICK_ARRIVAL__ = arrival;
  state.__CLICK_ARMED_HERE__ = true;
}

/** The record of the click armed last, which no later read sees again; null when there is none. */
export function takeClickArrival(state) {
  const arrival = state.__CLICK_ARRIVAL__ ?? null;
  state.__CLICK_ARRIVAL__ = null;
  arrival?.stopHearing?.();
  return arrival;
}

/** The record of the click armed last, which stays armed; null when there is none. */
export const armedClickArrival = (state) => state.__CLICK_ARRIVAL__ ?? null;

/** Whether a click was armed in this document, read or not: a document that replaced the one that armed it was not. */
export const armedClickHere = (state) => state.__CLICK_ARMED_HERE__ === true;
