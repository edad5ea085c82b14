import { parentOf } from "../../../browser_assets/js/common/dom.js";
import { clamp } from "../fragments/geometry.js";

const PANEL_INSET_PX = 2;

/**
 * A hover menu closes when the pointer cuts the corner from its trigger to an entry. When the pointer rests beside the
 * branch that holds the element, answers a point inside that branch to pass through first; otherwise null.
 */
export default function (element, { from, target }) {
  const underPointer = document.elementFromPoint(from.x, from.y);
  if (!underPointer || element.contains(underPointer) || underPointer.contains(element)) return null;

  let panel = parentOf(element);
  while (panel && !parentOf(panel)?.contains(underPointer)) panel = parentOf(panel);
  if (!panel || parentOf(panel) === document.body) return null;

  const { left, right, top, bottom, width, height } = panel.getBoundingClientRect();
  if (width === 0 || height === 0) return null;
  return {
    x: clamp(from.x, left + PANEL_INSET_PX, right - PANEL_INSET_PX),
    y: clamp(target.y, top + PANEL_INSET_PX, bottom - PANEL_INSET_PX),
  };
}
