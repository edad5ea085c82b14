// Where the last press of the pointer landed, where the focus was then, and which element took the focus after it, as
// the window's capture listeners saw them. Typing reads them to tell a focus that a click on its target gave from one
// that stayed where it was or that the page moved there by itself.
//
// The window's listeners stay for good. They are installed before the page's scripts when the action bootstrap runs,
// and lazily otherwise; either way no listener of the page can keep an event from them (`window_hearing.js`). A move of
// the focus within one shadow root stops at that root, and is heard by a listener on each root around the focus, added
// as the focus comes into it: a capture listener that the page put on that root first can keep such a move from it.

import { natives } from "./natives.js";
import { attempt, boxOf, isElement, isShadowRoot, rootNodeOf } from "./dom.js";
import { elementsAtPoint, shadowRootOf } from "./container.js";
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

/**
 * Where an element stands: its box in the viewport and how far it has scrolled its content, which moves what it holds
 * without moving its box. A document's scrolling element moves its box instead. Null for a node that is no element.
 */
export function standingOf(node) {
  if (!isElement(node)) return null;
  const scrolls = node !== node.ownerDocument.scrollingElement;
  return { box: boxOf(node), scrollLeft: scrolls ? node.scrollLeft : 0, scrollTop: scrolls ? node.scrollTop : 0 };
}

/**
 * The composed path of a press from its innermost element. The window's own stops at the host of a closed shadow root;
 * what stood at the press's point in such a root, and around it there, leads it then.
 */
function pathOfPress(event) {
  const path = natives.composedPath(event);
  const [innermost] = path;
  if (!isElement(innermost) || innermost.shadowRoot || !shadowRootOf(innermost)) return path;
  const chain = elementsAtPoint(innermost.ownerDocument, event.clientX, event.clientY);
  const at = natives.indexOf(chain, innermost);
  if (at < 0) return path;
  // Each level's element stands in the root of the host before it; the climb from it stops at that root.
  const inner = [];
  for (let level = chain.length - 1; level > at; level--) {
    for (let node = chain[level]; isElement(node); node = node.parentNode) natives.push(inner, node);
  }
  return [...inner, ...path];
}

/**
 * Notes the element that a focusin gave the focus to as the one that took it since the last press, and since the last
 * keys, and hears the shadow roots around it from then on (see hearFocusAround).
 */
function noteFocusIn(state, event) {
  const took = natives.composedPath(event)[0] ?? event.target;
  if (!state.__FOCUS_UNHEARD__) {
    if (state.__LAST_PRESS__) state.__LAST_PRESS__.took = took;
    if (state.__LAST_KEYS__) state.__LAST_KEYS__.took = took;
  }
  attempt(() => hearFocusAround(state, focusIn(event.target?.ownerDocument ?? document)));
}

/**
 * Hears the focus move within each shadow root around `element`. A move from one element of a root to another of it
 * is told no further out than the root, as both stand for its host there: the window never hears it.
 */
function hearFocusAround(state, element) {
  const hearing = (state.__FOCUS_HEARING_ROOTS__ ??= new WeakSet());
  for (let root = element && rootNodeOf(element); isShadowRoot(root); root = rootNodeOf(root.host)) {
    if (hearing.has(root)) continue;
    hearing.add(root);
    // A move that goes on to the window is heard there.
    const hear = (event) => natives.includes(natives.composedPath(event), window) || noteFocusIn(state, event);
    natives.addEventListener(root, "focusin", hear, true);
  }
}

export function installPressFocus(state) {
  if (state.__PRESS_FOCUS_LISTENING__) return keepHearing(state);
  state.__PRESS_FOCUS_LISTENING__ = true;
  hearOnWindow(state, ["pointerdown"], (event) => {
    const from = focusIn(event.target?.ownerDocument ?? document);
    attempt(() => hearFocusAround(state, from));
    const path = attempt(() => pathOfPress(event), null) ?? natives.composedPath(event);
    // Read before the page's listeners, which may take what was pressed from the page.
    const standings = attempt(() => natives.map(path, standingOf), []);
    state.__LAST_PRESS__ = { path, standings, from, took: null, down: null };
    state.__LAST_KEYS__ = null;
  });
  // A key that the focus follows, as a grid opens the editor of its cell on Enter. The keys typed into what a key opened
  // go on in it.
  hearOnWindow(state, ["keydown"], (event) => {
    const from = focusIn(event.target?.ownerDocument ?? document);
    const keys = state.__LAST_KEYS__;
    if (!keys?.took || !composedContains(keys.took, from)) state.__LAST_KEYS__ = { from, took: null };
  });
  // The mousedown of the press, whose default, once the page's listeners have run, moves the focus or keeps it.
  hearOnWindow(state, ["mousedown"], (event) => {
    const press = state.__LAST_PRESS__;
    if (press && !press.down) press.down = event;
  });
  // The innermost element that the window sees: in a closed shadow root, that is its host.
  hearOnWindow(state, ["focusin"], (event) => noteFocusIn(state, event));
}

/**
 * The last press of this window: `path`, the composed path of its event from its innermost element (see pathOfPress);
 * `standings`, where each of them stood as the press came (see standingOf), in the same order; `from`, the element
 * that held the focus when it came; `took`, the element that last took the focus since, or null when the focus has not
 * moved since; and `down`, its mousedown event, once dispatched. Null when there was no press.
 */
export function lastPress(state) {
  installPressFocus(state);
  return state.__LAST_PRESS__ ?? null;
}

/** Whether `focused` is an element that the page moved the focus to, to `took` or into it, away from `from`. */
function movedTo(focused, { took, from }) {
  const { body, documentElement } = focused?.ownerDocument ?? {};
  if (!took || !focused || focused === body || focused === documentElement) return false;
  return composedContains(took, focused) && !(from && composedContains(focused, from));
}

/** The element that holds the focus where the last press gave it the focus without landing on it, or null. */
function openedByPress(press, focused) {
  if (!press || !movedTo(focused, press)) return null;
  // From the window, a press in a closed shadow root landed on its host, and what it landed on inside is not known.
  const [innermost] = press.path;
  const intoClosedRoot = isElement(innermost) && !innermost.shadowRoot && shadowRootOf(innermost);
  if (intoClosedRoot && composedContains(innermost, focused)) return null;
  return natives.includes(press.path, focused) ? null : focused;
}

/**
 * The element of `ownerDocument` that holds the focus where the last input gave it the focus without landing on it,
 * as the editor that a click on a table's cell, or Enter on it, opens in the cell: what the page opened for the input,
 * and may close once it renders the place anew. A press lands on what it was on, keys on what held the focus. Null
 * where the focus stayed where it was or went to what the input landed on or around it.
 */
export function focusOpenedByInput(state, ownerDocument) {
  const press = lastPress(state);
  const focused = focusIn(ownerDocument);
  // Keys typed since the press that have not moved the focus leave it to the press's rule.
  const keys = state.__LAST_KEYS__;
  if (keys?.took) return movedTo(focused, keys) ? focused : null;
  return openedByPress(press, focused);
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
