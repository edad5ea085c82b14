// Begins a scan: checks the bootstraps, starts counting mutations, installs the collector of positions and takes the
// capture lock.

import { natives } from "../common/natives.js";
import { TreeObserver } from "../common/tree_watch.js";
import { container, keptCode } from "../common/container.js";
import { forgetHeardScrolls } from "../common/scrolling.js";
import { collectPositions } from "./positions.js";
import { ACTIONABILITY_MUTATIONS, startScanOver } from "./scan_state.js";

const PREREQUISITES = [
  ["__ACTION_REGISTRY__", "ACTION_REGISTRY is not bootstrapped"],
  ["__SHADOW_REGISTRY__", "SHADOW_REGISTRY is not bootstrapped"],
  ["__safeCssSelector", "SELECTOR_BOOTSTRAP is not installed"],
  ["getShadowRoot", "SHADOW_BOOTSTRAP is not installed"],
];

function countMutations(records) {
  window.__v2MoCallbackCount__++;
  const effective = natives.filter(
    records,
    ({ type, target, attributeName, oldValue }) =>
      type !== "attributes" || natives.getAttribute(target, attributeName) !== oldValue,
  );
  window.__v2ActionabilityMutationCount__ += natives.filter(effective, ({ type }) => type === "attributes").length;
  if (effective.length > 0) window.__v2LastMutationTs__ = performance.now();
}

export default function (request) {
  const state = container();
  for (const [key, reason] of PREREQUISITES) {
    if (!state[key]) return { ok: false, reason };
  }

  startScanOver({ disableLiveLocalization: request?.disableLiveLocalization === true });
  state.__SHADOW_REGISTRY__.captureDebtActive = true;
  window.__v2LiveTrainingEpoch__ = (window.__v2LiveTrainingEpoch__ ?? 0) + 1;
  window.__v2MoCallbackCount__ = 0;

  window.__v2ExtractObserver__?.disconnect();
  // A component's controls stand in its shadow root, a tree that an observer of the body alone would not see change.
  window.__v2ExtractObserver__ = new TreeObserver(countMutations);
  window.__v2ExtractObserver__.observe(document.body ?? document.documentElement ?? document, {
    ...ACTIONABILITY_MUTATIONS,
    attributeOldValue: true,
  });

  state.__v2CollectPositions__ = keptCode("collectPositions", collectPositions);
  forgetHeardScrolls(state);
  state.__CAPTURE_LOCK__ = true;
  return { ok: true };
}
