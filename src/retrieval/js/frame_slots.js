// What identifies an iframe, so that the capture of its document can be put in its place.

import { attempt, childrenOf, isElement, isShadowRoot } from "../../browser_assets/js/common/dom.js";

export function frameUrlOf(iframe) {
  if (iframe.hasAttribute("srcdoc")) return "about:srcdoc";
  const current = attempt(() => iframe.contentWindow.location.href);
  if (current) return current;
  const source = iframe.getAttribute("src");
  return source ? attempt(() => new URL(source, document.baseURI).href, source) : "about:blank";
}

export function frameNameOf(iframe) {
  return iframe.getAttribute("aria-label") || iframe.getAttribute("title") || iframe.getAttribute("name") || null;
}

/**
 * Positions among element siblings from the top down, "s" marking one in a shadow root: "0/1/4/0s/2". The SDK reports
 * the same text as the "ownerKey" of the element's frame.
 */
export function structuralElementKey(element) {
  const positions = [];
  for (let node = element; isElement(node) && node.parentNode;) {
    const parent = node.parentNode;
    positions.unshift(childrenOf(parent).indexOf(node) + (isShadowRoot(parent) ? "s" : ""));
    node = isShadowRoot(parent) ? parent.host : parent;
  }
  return positions.join("/");
}
