// Walks across shadow boundaries. `containerSymbol` names the container object, whose registry reveals closed roots.

import { natives } from "../../../browser_assets/js/common/natives.js";
import { assignedNodesOf, attempt, isElement, isSlot } from "../../../browser_assets/js/common/dom.js";
import {
  flatParentThrough,
  flatParentWithin,
  scrollersAround as flatScrollersAround,
  shadowRootUnder,
} from "../../../browser_assets/js/common/shadow_roots.js";
import { composedContains as containsAcrossRoots } from "../../../browser_assets/js/common/composed_tree.js";

const MAX_SHADOW_DEPTH = 16;

/** Null too when there is no host, or the page makes the lookup throw. */
export function shadowRootOf(host, containerSymbol) {
  return attempt(() => shadowRootUnder(host, Symbol.for(containerSymbol)), null);
}

/**
 * The element that `innerCss` finds in the shadow root of the last of `hostCssChain`, each host found by its selector in
 * the root of the one before it, the first in the document: a walk that reaches into closed roots too. Null where a
 * host, its root or the element is missing.
 */
export function elementThroughHosts({ hostCssChain, innerCss }, containerSymbol) {
  let root = document;
  for (let index = 0; index < hostCssChain.length; index++) {
    const host = natives.querySelector(root, hostCssChain[index]);
    root = host && shadowRootOf(host, containerSymbol);
    if (!root) return null;
  }
  return natives.querySelector(root, innerCss);
}

/**
 * The elements below `element` in the composed tree: those of its shadow root, then its light descendants, each
 * followed by what its own shadow root holds.
 */
export function composedDescendants(element, containerSymbol) {
  const found = [];
  const collect = (root, depth) => {
    const elements = natives.querySelectorAll(root, "*");
    for (let index = 0; index < elements.length; index++) {
      natives.push(found, elements[index]);
      const shadowRoot = depth < MAX_SHADOW_DEPTH ? shadowRootOf(elements[index], containerSymbol) : null;
      if (shadowRoot) collect(shadowRoot, depth + 1);
    }
  };
  const ownRoot = shadowRootOf(element, containerSymbol);
  if (ownRoot) collect(ownRoot, 1);
  collect(element, 0);
  return found;
}

/**
 * The elements that `element` shows in the flat tree of its document: its composed descendants, and the elements that
 * it, where it is a slot, and the slots among them show from outside it, each with its own composed descendants.
 */
export function shownDescendants(element, containerSymbol) {
  const found = composedDescendants(element, containerSymbol);
  const seen = new Set(found);
  for (let index = -1; index < found.length; index++) {
    const slot = index < 0 ? element : found[index];
    if (!isSlot(slot)) continue;
    const assigned = assignedNodesOf(slot);
    for (let at = 0; at < assigned.length; at++) {
      const node = assigned[at];
      if (!isElement(node) || seen.has(node) || composedContains(element, node)) continue;
      for (const shown of [node, ...composedDescendants(node, containerSymbol)]) {
        if (seen.has(shown)) continue;
        seen.add(shown);
        natives.push(found, shown);
      }
    }
  }
  return found;
}

/** The element above `element` in the flat tree: the slot that shows it, else its parent, shadow host or frame. */
export function flatParentOf(element, containerSymbol) {
  return flatParentThrough(element, (host) => shadowRootOf(host, containerSymbol));
}

/** The same within `element`'s document: null at its root element. */
export function flatParentInDocumentOf(element, containerSymbol) {
  return flatParentWithin(element, (host) => shadowRootOf(host, containerSymbol));
}

/** The boxes around `element` in its document that scroll their content, nearest first, up the flat tree. */
export function scrollersAround(element, containerSymbol) {
  return flatScrollersAround(element, (host) => shadowRootOf(host, containerSymbol));
}

/** Whether `node` is `ancestor` or lies below it in the flat tree of `ancestor`'s document, as it is drawn. */
export function flatContains(ancestor, node, containerSymbol) {
  for (let above = node; above && above.ownerDocument === ancestor.ownerDocument;) {
    if (above === ancestor) return true;
    above = flatParentOf(above, containerSymbol);
  }
  return false;
}

/** Whether `node` is `ancestor` or lies below it, in its light tree or in a shadow tree. */
export const composedContains = containsAcrossRoots;

/** The element that holds the focus, however deep in shadow trees. */
export function deepActiveElement(ownerDocument, containerSymbol) {
  let active = ownerDocument.activeElement;
  for (let depth = 0; depth < MAX_SHADOW_DEPTH; depth++) {
    const inner = shadowRootOf(active, containerSymbol)?.activeElement;
    if (!inner || inner === active) break;
    active = inner;
  }
  return active;
}

/**
 * The same, but null unless the document holds the focus, as a frame does only when it is the focused one all the way
 * up. A frame that lost the focus still answers its body, or the element last focused in it, as its active element.
 */
export function focusedElement(ownerDocument, containerSymbol) {
  const holdsFocus = attempt(() => ownerDocument.hasFocus(), false);
  return holdsFocus ? deepActiveElement(ownerDocument, containerSymbol) : null;
}

/** The element at the point, followed into the shadow root of every host that `shouldEnter` accepts. */
export function deepElementFromPoint({ x, y }, containerSymbol, shouldEnter = () => true) {
  let hit = document.elementFromPoint(x, y);
  for (let depth = 0; hit && depth < MAX_SHADOW_DEPTH && shouldEnter(hit); depth++) {
    const inner = shadowRootOf(hit, containerSymbol)?.elementFromPoint?.(x, y);
    if (!inner || inner === hit) break;
    hit = inner;
  }
  return hit;
}
