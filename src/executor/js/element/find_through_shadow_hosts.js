import { elementThroughHosts } from "../fragments/composed_tree.js";

/** Finds an element that no locator reaches, by entering the shadow root of each host in turn. Null when one is missing. */
export default function ({ hostCssChain, innerCss, containerSymbol }) {
  return elementThroughHosts({ hostCssChain, innerCss }, containerSymbol);
}
