import { attempt, isShadowRoot, rootNodeOf } from "../../browser_assets/js/common/dom.js";
import { nodeKey } from "../../browser_assets/js/common/node_key.js";

/** The key of the host of the outermost closed shadow root around the element: null for none, undefined if unknown. */
function closedBoundary(element) {
  let boundary = null;
  for (let root = rootNodeOf(element); isShadowRoot(root); root = rootNodeOf(root.host)) {
    if (root.mode === "open") continue;
    boundary = root.mode === "closed" ? nodeKey(root.host) : null;
    if (boundary === null) return undefined;
  }
  return boundary;
}

/** Called on a node. Null unless it is an element. */
export default function () {
  const key = nodeKey(this);
  if (key === null) return null;
  const boundary = attempt(() => closedBoundary(this), undefined);
  return boundary === undefined ? { nodeKey: key } : { nodeKey: key, boundary };
}
