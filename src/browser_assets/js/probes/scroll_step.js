// Scrolls to one scan position without waiting, or with `dispatchScroll: false` only says where the page is. The
// collector's read of the position waits for the frame that renders the move.

import { container } from "../common/container.js";
import { MAX_SCROLL_ATTEMPTS, isAt, scrollPageTo, scrollPosition, watchMoveRendered } from "../common/scrolling.js";

export default function ({ x, y, useBodyScroll, dispatchScroll }) {
  const startedAt = performance.now();
  const target = { x, y };
  let attempts = 0;
  while (dispatchScroll !== false && attempts < MAX_SCROLL_ATTEMPTS) {
    attempts++;
    scrollPageTo(target, useBodyScroll);
    if (isAt(scrollPosition(useBodyScroll), target)) break;
  }
  if (attempts > 0) watchMoveRendered(container());
  const actual = scrollPosition(useBodyScroll);
  return {
    scrollOk: isAt(actual, target),
    actualX: actual.x,
    actualY: actual.y,
    attempts,
    settleMs: performance.now() - startedAt,
  };
}
