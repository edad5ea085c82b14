// Where a wheel turned by the pointer scrolls the document itself: a wheel goes first to what stands under the pointer,
// so over a pane that scrolls, or a frame, it scrolls that and leaves the document where it is. Answers {x, y} in the
// viewport: its centre when a wheel there reaches the document, else the point nearest the centre, of a coarse grid
// over the viewport, where one does; the centre when none does.

import { natives } from "../common/natives.js";
import { elementsAtPoint, flatParentOf } from "../common/container.js";
import { attempt, isElement, styleOf, tagOf } from "../common/dom.js";

const GRID_STEP_PX = 40;
const FRAME_TAGS = ["iframe", "frame", "embed", "object"];
const MIN_OVERFLOW_PX = 1;

/** Whether a vertical wheel over the element scrolls it, or the document of a frame, rather than the document. */
function takesWheel(element) {
  if (natives.includes(FRAME_TAGS, tagOf(element))) return true;
  if (element === document.documentElement || element === document.body) return false;
  const { overflowY } = styleOf(element);
  return natives.test(/^(auto|scroll)$/, overflowY) && element.scrollHeight - element.clientHeight > MIN_OVERFLOW_PX;
}

function reachesDocument({ x, y }) {
  return attempt(() => {
    for (let node = natives.at(elementsAtPoint(document, x, y), -1); node; node = flatParentOf(node)) {
      if (isElement(node) && takesWheel(node)) return false;
    }
    return true;
  }, false);
}

export default function () {
  const width = window.innerWidth;
  const height = window.innerHeight;
  const centre = { x: Math.round(width / 2), y: Math.round(height / 2) };
  if (reachesDocument(centre)) return centre;

  const points = [];
  for (let y = GRID_STEP_PX / 2; y < height; y += GRID_STEP_PX) {
    for (let x = GRID_STEP_PX / 2; x < width; x += GRID_STEP_PX) natives.push(points, { x, y });
  }
  const distance = ({ x, y }) => (x - centre.x) ** 2 + (y - centre.y) ** 2;
  natives.sort(points, (first, second) => distance(first) - distance(second));
  return natives.find(points, reachesDocument) ?? centre;
}
