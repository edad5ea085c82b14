import { boxOf } from "../../browser_assets/js/common/dom.js";
import { chooseClickPoint } from "../../executor/js/fragments/click_candidates.js";
import { composedContains } from "../../executor/js/fragments/composed_tree.js";
import { hitToward } from "../../executor/js/fragments/hit_testing.js";
import { query } from "./query.js";

/** Where in the viewport a click on the element would land; null when it has no box. */
export default function ({ selector, containerSymbol }) {
  const element = query(selector);
  const box = element && boxOf(element);
  if (!box || box.width <= 0 || box.height <= 0) return null;
  return chooseClickPoint(box, (point) => {
    const hit = hitToward(element, point, containerSymbol);
    return hit !== null && (composedContains(element, hit) || composedContains(hit, element));
  });
}
