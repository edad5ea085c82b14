import { chooseClickPoint } from "../fragments/click_candidates.js";
import { pointReaches } from "../fragments/hit_testing.js";

/** Where to click so that the element gets the click. */
export default function (element, { box, containerSymbol }) {
  return chooseClickPoint(box, (point) => pointReaches(element, point, containerSymbol));
}
