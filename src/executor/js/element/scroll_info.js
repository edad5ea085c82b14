import { boxOf } from "../../../browser_assets/js/common/dom.js";

const NEAR_BOTTOM_SHARE = 0.6;

/** Where the element stands in its window. */
export default function (element) {
  const { top, bottom, left, right, height } = boxOf(element);
  return {
    isInViewport: top >= 0 && bottom <= innerHeight && left >= 0 && right <= innerWidth,
    isNearBottom: top + height / 2 > NEAR_BOTTOM_SHARE * innerHeight,
  };
}
