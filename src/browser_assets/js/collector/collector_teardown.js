// Ends a scan, however far it got, and gives the page its events and geometry functions back.

import { container } from "../common/container.js";
import { discardCollector } from "../snapshot/installed_collector.js";
import { forgetScrollContainers } from "./scan_state.js";

export default function () {
  const state = container();
  state.__CAPTURE_LOCK__ = false;
  state.__v2CollectPositions__ = null;
  state.__v2SeenPaths__ = null;
  state.__v2RecordedPaths__ = null;
  state.__v2RecordedElements__ = null;
  state.__v2RecordedWithin__ = null;
  state.__v2VisitedScrolls__ = null;
  state.__v2MovingContainers__ = null;
  state.__WINDOW_MOVE_RENDERED__ = null;
  discardCollector();
  if (state.__SHADOW_REGISTRY__) state.__SHADOW_REGISTRY__.captureDebtActive = false;

  window.__v2ExtractObserver__?.disconnect();
  window.__v2ExtractObserver__ = null;
  forgetScrollContainers();
  window.__v2ScrollContainerScanCache__ = null;

  state.__domNativeCloak?.(false);
  return true;
}
