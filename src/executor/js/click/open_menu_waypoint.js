import { boxOf } from "../../../browser_assets/js/common/dom.js";
import { natives } from "../../../browser_assets/js/common/natives.js";
import { deepElementFromPoint, flatContains, flatParentOf } from "../fragments/composed_tree.js";
import { clamp } from "../fragments/geometry.js";

const PANEL_INSET_PX = 2;
const SAMPLE_STEP_PX = 4;
const MAX_SAMPLES = 100;

/** The point of `box` nearest to `point`, kept `inset` inside it. */
function nearestInside(box, point, inset) {
  return {
    x: clamp(point.x, box.left + inset, box.right - inset),
    y: clamp(point.y, box.top + inset, box.bottom - inset),
  };
}

/**
 * A hover menu closes its panel when the pointer rests on another entry on its way there. When the pointer rests on
 * the trigger of the open branch that holds the element, answers the points to pass through into that branch: the
 * point of the branch nearest to the pointer, kept a little inside it, reached straight where the line crosses no
 * other entry, else across and then down, or down and then across. Where each of these crosses another entry, the
 * branch is entered where it touches the trigger's own entry, from a point inside that entry. Answers no points
 * otherwise. Menus are walked as drawn, through shadow roots and the slots that show their items.
 */
export default function (element, { from, containerSymbol }) {
  const up = (node) => {
    const parent = flatParentOf(node, containerSymbol);
    return parent?.ownerDocument === document ? parent : null;
  };
  const holds = (ancestor, node) => flatContains(ancestor, node, containerSymbol);
  const underPointer = deepElementFromPoint(from, containerSymbol);
  if (!underPointer || holds(element, underPointer) || holds(underPointer, element)) return [];

  let panel = up(element);
  while (panel && !(up(panel) && holds(up(panel), underPointer))) panel = up(panel);
  if (!panel || up(panel) === document.body) return [];

  const box = boxOf(panel);
  if (box.width === 0 || box.height === 0) return [];
  const entrance = nearestInside(box, from, PANEL_INSET_PX);

  // The entry of the trigger: the largest element under the pointer that does not hold the panel.
  let entry = underPointer;
  while (up(entry) && !holds(up(entry), panel)) entry = up(entry);
  let branch = entry;
  while (branch !== up(panel) && up(branch) !== up(panel)) branch = up(branch);
  const keep = [branch, panel];
  const passesOnlyOverKept = (start, end) => {
    const length = Math.hypot(end.x - start.x, end.y - start.y);
    const samples = Math.min(MAX_SAMPLES, Math.ceil(length / SAMPLE_STEP_PX));
    for (let sample = 1; sample <= samples; sample++) {
      const share = sample / samples;
      const point = { x: start.x + (end.x - start.x) * share, y: start.y + (end.y - start.y) * share };
      const hit = deepElementFromPoint(point, containerSymbol);
      if (!hit || !natives.some(keep, (kept) => holds(kept, hit) || holds(hit, kept))) return false;
    }
    return true;
  };

  const routes = [[entrance], [{ x: entrance.x, y: from.y }, entrance], [{ x: from.x, y: entrance.y }, entrance]];
  const clear = (route) => natives.every(route, (point, index) => passesOnlyOverKept(route[index - 1] ?? from, point));
  const found = natives.find(routes, clear);
  if (found) return found;

  // The entrance is also the point of the branch nearest to the entry, as the pointer lies inside the entry.
  return [nearestInside(boxOf(entry), entrance, PANEL_INSET_PX), entrance];
}
