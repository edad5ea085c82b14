// Sets or clears the capture lock, then waits at most `settleMs` for the window to stop scrolling.

import { container } from "../common/container.js";
import { scrollPosition } from "../common/scrolling.js";

const STILL_FRAMES = 3;

/** The timer ends the wait in a frame that is off screen, where the browser withholds animation frames. */
function nextFrame(timeoutMs) {
  return new Promise((resolve) => {
    setTimeout(resolve, timeoutMs);
    requestAnimationFrame(resolve);
  });
}

export default async function (request) {
  if (typeof request?.captureLock === "boolean") container().__CAPTURE_LOCK__ = request.captureLock;

  const endsAt = performance.now() + Math.max(0, Number(request?.settleMs) || 0);
  let previous = null;
  let stillFrames = 0;
  while (stillFrames < STILL_FRAMES && performance.now() < endsAt) {
    await nextFrame(Math.ceil(endsAt - performance.now()));
    const current = scrollPosition(false);
    const isStill = previous && Math.abs(current.x - previous.x) < 1 && Math.abs(current.y - previous.y) < 1;
    stillFrames = isStill ? stillFrames + 1 : 0;
    previous = current;
  }
  return scrollPosition(false);
}
