import { boxOf } from "../../../browser_assets/js/common/dom.js";

/** The element's box in the coordinates of its own frame's viewport, and whether that frame is the top one. */
export default function (element) {
  const { x, y, width, height } = boxOf(element);
  return { x, y, width, height, inTopFrame: window === window.top };
}
