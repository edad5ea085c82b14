import { countsAsTarget, describeBlocker, hitToward } from "../fragments/hit_testing.js";

/** Null when a press at the point reaches the element, else a description of what it would hit instead. */
export default function (element, { point, containerSymbol }) {
  const hit = hitToward(element, point, containerSymbol);
  return countsAsTarget(element, hit) ? null : describeBlocker(hit);
}
