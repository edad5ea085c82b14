// Scrolls to one scan position without waiting, or with `dispatchScroll: false` only says where the page is.

import { MAX_SCROLL_ATTEMPTS, isAt, scrollPageTo, scrollPosition } from "../common/scrolling.js";

export default function ({ x, y, useBodyScroll, dispatchScroll }) {
  const startedAt = performance.now();
  const target = { x, y };
  let attempts = 0;
  while (dispatchScroll !== false && attempts < MAX_SCROLL_ATTEMPTS) {
    attempts++;
    scrollPageTo(target, useBodyScroll);
    if (isAt(scrollPosition(useBodyScroll), target)) break;
  }
  const actual = scrollPosition(useBodyScroll);
  return {
    scrollOk: isAt(actual, target),
    actualX: actual.x,
    actualY: actual.y,
    attempts,
    settleMs: performance.now() - startedAt,
  };
}
