import { natives } from "../../../browser_assets/js/common/natives.js";
import { deepElementFromPoint } from "../fragments/composed_tree.js";
import { describeBlocker } from "../fragments/hit_testing.js";

/**
 * The top document's half of the hit test for an element in a frame, which cannot see what lies over the frame.
 * Null when a press at the point goes into the frame of `frameIndex` (see top_frame_index.js), or into any frame when
 * that is null; else a description of what it would hit instead.
 */
export default function ({ point, frameIndex, containerSymbol }) {
  const hit = deepElementFromPoint(point, containerSymbol);
  if (!hit || !natives.matches(hit, "iframe, frame, object, embed")) return describeBlocker(hit);
  return frameIndex === null || hit.contentWindow === window[frameIndex] ? null : describeBlocker(hit);
}
