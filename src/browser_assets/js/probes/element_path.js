// Locates a frame's owner element within its own document. The host joins the paths of nested frames itself, and places
// the frame's content by the owner's box and `contentMap`, the map of the frame's viewport into the owner's document's
// viewport as the browser lays the owner out (through the slots, transforms and perspective that hold it), its origin
// taken from the corner of the owner's box.

import { boxOf, frameContentMapOf, shiftedMap } from "../common/dom.js";
import { ElementPaths } from "../common/element_path.js";

/** Absent where the owner shows the frame in a way that cannot be told: the host then places nothing by it. */
function contentMapOf(element) {
  const box = boxOf(element);
  const map = frameContentMapOf(element);
  return map && shiftedMap(map, -box.x, -box.y);
}

export default function (element) {
  const contentMap = contentMapOf(element);
  return {
    path: new ElementPaths().inOwnDocument(element),
    ...(contentMap && { contentMap }),
  };
}
