import { natives } from "../../../browser_assets/js/common/natives.js";
import { shadowRootOf } from "../fragments/composed_tree.js";

/** Finds an element that no locator reaches, by entering the shadow root of each host in turn. Null when one is missing. */
export default function ({ hostCssChain, innerCss, containerSymbol }) {
  let root = document;
  for (const hostCss of hostCssChain) {
    const host = natives.querySelector(root, hostCss);
    root = host && shadowRootOf(host, containerSymbol);
    if (!root) return null;
  }
  return natives.querySelector(root, innerCss);
}
