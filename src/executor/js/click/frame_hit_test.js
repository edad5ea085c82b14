import { deepElementFromPoint } from "../fragments/composed_tree.js";
import { describeBlocker } from "../fragments/hit_testing.js";

/**
 * The top document's half of the hit test for an element in a frame, which cannot see what lies over the frame.
 * Null when a press at the point goes into a frame, else a description of what it would hit instead.
 */
export default function ({ point, containerSymbol }) {
  const hit = deepElementFromPoint(point, containerSymbol);
  return hit?.matches("iframe, frame, object, embed") ? null : describeBlocker(hit);
}
