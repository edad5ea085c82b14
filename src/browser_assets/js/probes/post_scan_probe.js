// Reads the page after a scan: where it is, how far it now scrolls, and whether it changed under the scan.

import { natives } from "../common/natives.js";
import { scrollPosition } from "../common/scrolling.js";

export default function ({ useBodyScroll }) {
  const scrollers = useBodyScroll ? [document.body] : [document.documentElement, document.body];
  const range = (size, viewport) =>
    Math.max(0, ...natives.map(scrollers, (element) => (element?.[size] ?? 0) - viewport));
  const { x, y } = scrollPosition(useBodyScroll);
  const mutationCount = window.__v2ActionabilityMutationCount__;
  return {
    currentX: x,
    currentY: y,
    newMaxX: range("scrollWidth", window.innerWidth),
    newMaxY: range("scrollHeight", window.innerHeight),
    settleMs: 0,
    settledAtScanEnd: true,
    actionabilityMutationCount: Number.isFinite(mutationCount) ? mutationCount : 0,
    forceInPlaceRescan: window.__v2ForceInPlaceRescan__ === true,
  };
}
