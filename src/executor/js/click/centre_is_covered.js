import { boxOf } from "../../../browser_assets/js/common/dom.js";
import { centreOf } from "../fragments/geometry.js";
import { pointReaches } from "../fragments/hit_testing.js";

const MIN_SIDE_PX = 2;

/** False too when the element is too small to judge or its centre is outside the window. */
export default function (element, { containerSymbol }) {
  const rect = boxOf(element);
  if (rect.width < MIN_SIDE_PX || rect.height < MIN_SIDE_PX) return false;
  const centre = centreOf(rect);
  if (centre.x < 0 || centre.y < 0 || centre.x > innerWidth || centre.y > innerHeight) return false;
  return !pointReaches(element, centre, containerSymbol);
}
