import { natives } from "../../../browser_assets/js/common/natives.js";
import { parentOf } from "../../../browser_assets/js/common/dom.js";
import { clamp } from "../fragments/geometry.js";

const PANEL_INSET_PX = 2;
const SAMPLE_STEP_PX = 4;
const MAX_SAMPLES = 100;

/** The child of `parent` that holds `node`. */
function branchHolding(parent, node) {
  let branch = node;
  while (parentOf(branch) !== parent) branch = parentOf(branch);
  return branch;
}

/** Whether every point of the line from `start` to `end` lies over one of `keep`, or over what holds them all. */
function passesOnlyOver(start, end, keep) {
  const length = Math.hypot(end.x - start.x, end.y - start.y);
  const samples = Math.min(MAX_SAMPLES, Math.ceil(length / SAMPLE_STEP_PX));
  for (let sample = 1; sample <= samples; sample++) {
    const share = sample / samples;
    const hit = document.elementFromPoint(start.x + (end.x - start.x) * share, start.y + (end.y - start.y) * share);
    if (!hit) return false;
    if (!natives.some(keep, (kept) => kept.contains(hit) || hit.contains(kept))) return false;
  }
  return true;
}

/**
 * A hover menu closes its panel when the pointer rests on another entry on its way there. When the pointer rests on
 * the trigger of the open branch that holds the element, answers the points to pass through into that branch: the
 * point of the branch nearest to the pointer, kept a little inside it, reached straight where the line crosses no
 * other entry, else across and then down, or down and then across. Answers no points otherwise.
 */
export default function (element, { from }) {
  const underPointer = document.elementFromPoint(from.x, from.y);
  if (!underPointer || element.contains(underPointer) || underPointer.contains(element)) return [];

  let panel = parentOf(element);
  while (panel && !parentOf(panel)?.contains(underPointer)) panel = parentOf(panel);
  if (!panel || parentOf(panel) === document.body) return [];

  const { left, right, top, bottom, width, height } = panel.getBoundingClientRect();
  if (width === 0 || height === 0) return [];
  const entrance = {
    x: clamp(from.x, left + PANEL_INSET_PX, right - PANEL_INSET_PX),
    y: clamp(from.y, top + PANEL_INSET_PX, bottom - PANEL_INSET_PX),
  };

  const keep = [branchHolding(parentOf(panel), underPointer), panel];
  const routes = [[entrance], [{ x: entrance.x, y: from.y }, entrance], [{ x: from.x, y: entrance.y }, entrance]];
  const clear = (route) =>
    natives.every(route, (point, index) => passesOnlyOver(route[index - 1] ?? from, point, keep));
  return natives.find(routes, clear) ?? [entrance];
}
