// The scroll position of a document, which is the body's own on pages where the body scrolls instead of the window.

import { containerOf } from "./container.js";
import { attempt } from "./dom.js";
import { natives } from "./natives.js";

const TOLERANCE_PX = 5;
const SHORT_WAIT_MS = 100;
/** A page that is painted has its next frame within this; one that has none by then is not being painted. */
const PAINTED_FRAME_MAX_MS = 500;
/** The documents that had no frame within that, which are waited for no longer than half the short wait after. */
const unpainted = new WeakSet();

export const MAX_SCROLL_ATTEMPTS = 5;

export function scrollPosition(useBodyScroll) {
  if (useBodyScroll) return { x: document.body?.scrollLeft ?? 0, y: document.body?.scrollTop ?? 0 };
  return { x: window.scrollX || window.pageXOffset || 0, y: window.scrollY || window.pageYOffset || 0 };
}

export function assignOffsets(element, { x, y }) {
  element.scrollLeft = x;
  element.scrollTop = y;
}

export function scrollToPosition({ x, y }, useBodyScroll) {
  if (useBodyScroll && document.body) assignOffsets(document.body, { x, y });
  else window.scrollTo({ left: x, top: y, behavior: "instant" });
}

/** The offsets of what `target`, a document or an element, scrolls: the document's scroller, or the element itself. */
export function scrollOffsets(target) {
  const scroller = target.nodeType === 9 ? (target.scrollingElement ?? target.documentElement) : target;
  return scroller ? [scroller.scrollLeft, scroller.scrollTop] : [0, 0];
}

/** The offsets that the page last heard of, by what was scrolled; null where it may have heard of no other since. */
const heardScrolls = (state) => state?.__HEARD_SCROLLS__;

/** A scan starts with the page having heard of every offset that it rests at. */
export function forgetHeardScrolls(state) {
  state.__HEARD_SCROLLS__ = new WeakMap();
}

/**
 * A scroll that the capture lock kept from the page, at `target`, leaves the page knowing another offset than the one
 * it stands at, so the next scroll of the scan is told even where it moves nothing.
 */
export function noteUnheardScroll(state, target) {
  const heard = heardScrolls(state);
  if (!heard || !target || typeof target !== "object") return;
  const known = heard.get(target);
  const now = scrollOffsets(target);
  if (!known || known[0] !== now[0] || known[1] !== now[1]) heard.set(target, null);
}

/**
 * Tells the page of a scroll that the scan made, as the browser does: at the element scrolled, or at a document, from
 * which the event bubbles to its window. The capture lock keeps the user's scrolling from the page while the scan runs,
 * and lets this one through: a list that renders what comes into view, in a container or over the window, must hear
 * that the scan scrolled it to show what is there. As in the browser, a scroll that left the offsets where the page
 * knows them is not told: a popup that closes when the page around it scrolls stays open on a page that does not.
 * `before` is where `target` stood before the scan moved it.
 */
export function tellScrolled(target, before) {
  // The lock that holds the event back is that of the target's own window: a frame's document is guarded by its frame.
  const isDocument = target.nodeType === 9;
  const state = containerOf(isDocument ? (target.documentElement ?? target) : target);
  const heard = heardScrolls(state);
  const now = scrollOffsets(target);
  const known = heard?.has(target) ? heard.get(target) : before;
  if (known && known[0] === now[0] && known[1] === now[1]) return;
  const wasLocked = state?.__CAPTURE_LOCK__;
  if (state) state.__CAPTURE_LOCK__ = false;
  try {
    natives.dispatchEvent(target, new Event("scroll", { bubbles: isDocument }));
  } finally {
    if (state) state.__CAPTURE_LOCK__ = wasLocked;
  }
  heard?.set(target, now);
}

/** Scrolls the document to a position, and tells the page of it. */
export function scrollPageTo(target, useBodyScroll) {
  const scrolled = useBodyScroll && document.body ? document.body : document;
  const before = scrollOffsets(scrolled);
  scrollToPosition(target, useBodyScroll);
  tellScrolled(scrolled, before);
}

export const isNear = (a, b) => Math.abs(a - b) <= TOLERANCE_PX;
export const isAt = (position, target) => isNear(position.x, target.x) && isNear(position.y, target.y);

/** Two animation frames, or 100 ms in a document that is not being painted. */
export function shortWait() {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function") return resolve();
    setTimeout(resolve, SHORT_WAIT_MS);
    requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
  });
}

/**
 * A turn of the page's task queue: what the page posted as a message before this call, as a scheduler posts the render
 * that a scroll listener asked for, has run by the time it resolves. A page without message channels is given a
 * timer's turn instead, and one whose channel throws or never delivers is waited for no longer than half the short
 * wait.
 */
export function nextTask() {
  return new Promise((resolve) => {
    if (typeof MessageChannel !== "function") return setTimeout(resolve, 0);
    setTimeout(resolve, SHORT_WAIT_MS / 2);
    try {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(null);
    } catch {
      // A page that replaced the channel with one that throws is given the timer's turn alone.
    }
  });
}

/** One animation frame, or half the short wait in a document that is not being painted. */
export function nextFrame() {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function") return resolve();
    setTimeout(resolve, SHORT_WAIT_MS / 2);
    requestAnimationFrame(() => resolve());
  });
}

/**
 * The page's next frame and what the page does in answer to its rendering: its frame callbacks and resize observers
 * run in the rendering, and its intersection observers are told of it in a task after, which a read at the frame
 * itself comes before, as it does before the rows that a list fills in as they come into view. An observer made at
 * the frame is told of it in that task too, in no set order among the others, so the turn of the task queue after its
 * call ends the wait; one that is never called, as where the page replaced the observer, ends it after half the short
 * wait. A busy page is painted late, and its frame is waited for as long as a painted page may take; a document that
 * is hidden, or had no frame in that time before, is waited for half the short wait.
 */
export function renderedFrame() {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function") return resolve();
    let observer = null;
    const done = () => {
      clearTimeout(timer);
      attempt(() => observer?.disconnect());
      resolve();
    };
    const isPainted = !document.hidden && !unpainted.has(document);
    let timer = setTimeout(
      () => {
        unpainted.add(document);
        done();
      },
      isPainted ? PAINTED_FRAME_MAX_MS : SHORT_WAIT_MS / 2,
    );
    requestAnimationFrame(() => {
      unpainted.delete(document);
      clearTimeout(timer);
      timer = setTimeout(done, SHORT_WAIT_MS / 2);
      attempt(() => {
        observer = new IntersectionObserver(async () => {
          await nextTask();
          done();
        });
        observer.observe(document.documentElement);
      });
    });
  });
}

/**
 * Starts the wait for the frame that renders a move of the window that a step made without waiting, and for what the
 * page does in answer to it, kept in the container object `state` for the read of the position that follows.
 */
export function watchMoveRendered(state) {
  state.__WINDOW_MOVE_RENDERED__ = renderedFrame();
}

/**
 * Resolves once the page has rendered the last move of the window that a step made without waiting, and answered it:
 * what a read of the page finds at a position is what the move showed, as the rows that a page fills in as they come
 * into view. A frame that came while the step's caller paused has been waited for already.
 */
export function moveRendered(state) {
  const rendered = state.__WINDOW_MOVE_RENDERED__;
  state.__WINDOW_MOVE_RENDERED__ = null;
  return rendered ?? Promise.resolve();
}
