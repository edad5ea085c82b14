// Where in an element's box a click may land.

import { natives } from "../../../browser_assets/js/common/natives.js";
import { centreOf, clamp } from "./geometry.js";

const MIN_JITTERED_SIDE_PX = 8;
const JITTER_SHARE = 0.15;
const MAX_JITTER_PX = 6;
const PROBES_FROM_LEFT_PX = [12, 40, 80, 140, 200];
const PROBES_FROM_RIGHT_PX = [12, 40, 80];

function jitter(side) {
  if (side < MIN_JITTERED_SIDE_PX) return 0;
  return (Math.random() - 0.5) * 2 * Math.min(JITTER_SHARE * side, MAX_JITTER_PX);
}

/** A point near the centre that `reaches` accepts, else one along the middle line, else the centre. */
export function chooseClickPoint(box, reaches) {
  const centre = centreOf(box);
  const probeOffsets = [...PROBES_FROM_LEFT_PX, ...natives.map(PROBES_FROM_RIGHT_PX, (inset) => box.width - inset)];
  const candidates = [
    { x: centre.x + jitter(box.width), y: centre.y + jitter(box.height) },
    centre,
    ...natives.map(probeOffsets, (offset) => ({ x: box.x + clamp(offset, 0, box.width), y: centre.y })),
  ];
  return natives.find(candidates, reaches) ?? centre;
}
