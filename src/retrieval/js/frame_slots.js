// What identifies an iframe, so that the capture of its document can be put in its place.

import { natives } from "../../browser_assets/js/common/natives.js";
import { attempt, childrenOf, isElement, isShadowRoot } from "../../browser_assets/js/common/dom.js";

export function frameUrlOf(iframe) {
  if (natives.hasAttribute(iframe, "srcdoc")) return "about:srcdoc";
  const current = attempt(() => iframe.contentWindow.location.href);
  if (current) return current;
  const source = natives.getAttribute(iframe, "src");
  return source ? attempt(() => new URL(source, document.baseURI).href, source) : "about:blank";
}

export function frameNameOf(iframe) {
  return (
    natives.getAttribute(iframe, "aria-label") ||
    natives.getAttribute(iframe, "title") ||
    natives.getAttribute(iframe, "name") ||
    null
  );
}

/**
 * Positions among element siblings from the top down, "s" marking one in a shadow root: "0/1/4/0s/2". The SDK reports
 * the same text as the "ownerKey" of the element's frame.
 */
export function structuralElementKey(element) {
  const positions = [];
  for (let node = element; isElement(node) && node.parentNode;) {
    const parent = node.parentNode;
    natives.unshift(positions, natives.indexOf(childrenOf(parent), node) + (isShadowRoot(parent) ? "s" : ""));
    node = isShadowRoot(parent) ? parent.host : parent;
  }
  return natives.join(positions, "/");
}
