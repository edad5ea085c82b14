// Runs in the page: the ids, or else the tags, of what the scan takes to lie under the element that `path` finds, a
// selector for each tree down from the document, each after the first in the shadow root of what the one before found.

import { subtreeElements } from "../../../src/browser_assets/js/collector/anchor_points.js";

export default function ({ path }) {
  let root = document.querySelector(path[0]);
  for (const selector of path.slice(1)) root = root.shadowRoot.querySelector(selector);
  return Array.from(subtreeElements(root), (element) => element.id || element.localName);
}
