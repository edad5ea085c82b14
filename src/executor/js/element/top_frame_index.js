import { attempt } from "../../../browser_assets/js/common/dom.js";

/** Bounds the walk in a page that has put something of its own into `parent`. */
const MAX_FRAME_DEPTH = 16;

function findIndex() {
  let outermost = window;
  for (let depth = 0; depth < MAX_FRAME_DEPTH && outermost.parent !== window.top; depth++) outermost = outermost.parent;
  for (let index = 0; index < window.top.length; index++) {
    if (window.top[index] === outermost) return index;
  }
  return null;
}

/**
 * Which of the top window's frames holds this document, at any depth: the one name of a frame that is the same on both
 * sides of an origin boundary. Null for a frame in a shadow tree, which has no index.
 */
export default function () {
  return attempt(findIndex, null);
}
