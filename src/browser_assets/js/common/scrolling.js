// The scroll position of a document, which is the body's own on pages where the body scrolls instead of the window.

const TOLERANCE_PX = 5;
const SHORT_WAIT_MS = 100;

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

/** One animation frame, or half the short wait in a document that is not being painted. */
export function nextFrame() {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function") return resolve();
    setTimeout(resolve, SHORT_WAIT_MS / 2);
    requestAnimationFrame(() => resolve());
  });
}
