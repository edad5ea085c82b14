// Measures the page before a scan: its viewport, how far it scrolls, and what does the scrolling.

import { isNear, scrollPosition, scrollToPosition, shortWait } from "../common/scrolling.js";

const BODY_OVERFLOW_PX = 10;

/** A page can be wider than its viewport and still refuse to move sideways. Only trying tells. */
async function scrollsSideways(range, start, useBodyScroll, hostManaged) {
  scrollToPosition({ x: Math.max(1, Math.min(range, Math.round(range / 2))), y: start.y }, useBodyScroll);
  if (!hostManaged) await shortWait();
  const moved = !isNear(scrollPosition(useBodyScroll).x, 0);
  scrollToPosition(start, useBodyScroll);
  if (!hostManaged) await shortWait();
  scrollToPosition(start, useBodyScroll);
  return moved;
}

export default async function (request) {
  const { innerWidth, innerHeight } = window;
  const sizes = {
    documentScrollWidth: document.documentElement?.scrollWidth ?? 0,
    documentScrollHeight: document.documentElement?.scrollHeight ?? 0,
    bodyScrollWidth: document.body?.scrollWidth ?? 0,
    bodyScrollHeight: document.body?.scrollHeight ?? 0,
  };
  const useBodyScroll =
    sizes.documentScrollHeight <= innerHeight && sizes.bodyScrollHeight > innerHeight + BODY_OVERFLOW_PX;
  const start = scrollPosition(useBodyScroll);
  const range = Math.max(sizes.documentScrollWidth - innerWidth, sizes.bodyScrollWidth - innerWidth, 0);
  const isRangeReal = range > 0 && (await scrollsSideways(range, start, useBodyScroll, request?.hostManaged));
  return {
    innerWidth,
    innerHeight,
    ...sizes,
    currentX: start.x,
    currentY: start.y,
    useBodyScroll,
    effectiveMaxScrollX: isRangeReal ? range : 0,
    url: location.href,
  };
}
