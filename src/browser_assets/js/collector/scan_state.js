// The state that a scan keeps in the page from one evaluation to the next.

import { container } from "../common/container.js";
import { natives } from "../common/natives.js";

/** The attributes that bear on whether an element can be acted on. */
export const ACTIONABILITY_MUTATIONS = {
  childList: true,
  subtree: true,
  attributeFilter: natives.match(
    `
    class style role tabindex href disabled hidden aria-disabled aria-hidden aria-pressed aria-expanded aria-checked
    aria-selected contenteditable type`,
    /\S+/g,
  ),
};

export function forgetScrollContainers() {
  for (const observer of window.__v2ScrollContainerScanObservers__ ?? []) observer.disconnect();
  window.__v2ScrollContainerScanObservers__ = [];
  window.__v2ScrollContainerScanCache__ = new WeakMap();
}

/** The collector of positions that the arm script installed, if any. */
export function installedPositionCollector() {
  const collect = container().__v2CollectPositions__;
  return typeof collect === "function" ? collect : undefined;
}

/** The scan paths that the collector has reported, in order, as the host has them too when all went well. */
export function seenPathsInPage() {
  return container().__v2SeenPaths__ ?? [];
}

/** Forgets what the scan has found and what it has seen change. */
export function startScanOver({ disableLiveLocalization }) {
  container().__v2EmittedNodes__ = new WeakSet();
  container().__v2SeenPaths__ = [];
  container().__v2RecordedPaths__ = new Map();
  container().__v2RecordedElements__ = new WeakMap();
  container().__v2RecordedWithin__ = new WeakMap();
  container().__v2VisitedScrolls__ = [];
  container().__v2MovingContainers__ = new WeakSet();
  forgetScrollContainers();
  window.__v2DisableLiveLocalization__ = disableLiveLocalization;
  window.__v2ActionabilityMutationCount__ = 0;
  window.__v2ForceInPlaceRescan__ = false;
  window.__v2LastMutationTs__ = performance.now();
}
