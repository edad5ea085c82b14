// Locates a frame's owner element in its own document, and tells whether a closed shadow root hides it there.

import { isShadowRoot } from "../../browser_assets/js/common/dom.js";
import { ElementPaths } from "../../browser_assets/js/common/element_path.js";

export default function (element) {
  let closedShadowBoundary = false;
  for (let root = element.getRootNode(); isShadowRoot(root); root = root.host.getRootNode()) {
    closedShadowBoundary ||= root.mode === "closed";
  }
  return { path: new ElementPaths().inOwnDocument(element), closedShadowBoundary };
}
