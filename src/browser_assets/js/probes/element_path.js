// Locates a frame's owner element within its own document. The host joins the paths of nested frames itself, and places
// the frame's content by the owner's box and `contentInset`, where the content starts inside that box.

import { frameContentInsetOf, isShadowRoot, rootNodeOf } from "../common/dom.js";
import { ElementPaths } from "../common/element_path.js";

function liesInClosedShadowTree(element) {
  const root = rootNodeOf(element);
  return isShadowRoot(root) && (root.mode === "closed" || liesInClosedShadowTree(root.host));
}

export default function (element) {
  return {
    path: new ElementPaths().inOwnDocument(element),
    closedShadowBoundary: liesInClosedShadowTree(element),
    contentInset: frameContentInsetOf(element),
  };
}
