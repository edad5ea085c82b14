// The live collector of the current scan, which the container object holds between evaluations.

import { container } from "../common/container.js";
import { attempt } from "../common/dom.js";

export function preparedCollector() {
  const collector = container().__unifiedCaptureCollector__;
  if (collector?.version !== 1) throw new Error("PERCEPTION_SCAN_CAPTURE_INVALID collector is not prepared");
  return collector;
}

export function discardCollector() {
  const state = container();
  attempt(() => state.__unifiedCaptureCollector__?.abort());
  if (!Reflect.deleteProperty(state, "__unifiedCaptureCollector__")) state.__unifiedCaptureCollector__ = undefined;
}
