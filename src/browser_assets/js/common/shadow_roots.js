// Shadow roots, the closed ones that the shadow bootstrap registers in the container object of their host's window
// too, and the walks up the flat tree through the slots that show content in them.

import { natives } from "./natives.js";
import {
  XHTML_NAMESPACE,
  assignedNodesOf,
  assignedSlotOf,
  frameElementOf,
  isSlot,
  localNameOf,
  namespaceOf,
  parentInDocumentOf,
  parentOf,
  scrollAxesOf,
} from "./dom.js";

/** The elements besides custom ones that the platform lets hold a shadow root, open, closed or declared in markup. */
const SHADOW_HOST_NAMES = new Set(
  natives.split("article aside blockquote body div footer h1 h2 h3 h4 h5 h6 header main nav p section span", " "),
);

/**
 * Whether `element` can be a shadow host at all, which is cheaper to ask than whether it is one. Only an HTML element
 * of those names, or one whose name has a hyphen as a custom element's has, can be.
 */
export function mayHostShadowRoot(element) {
  if (namespaceOf(element) !== XHTML_NAMESPACE) return false;
  const name = localNameOf(element);
  return SHADOW_HOST_NAMES.has(name) || natives.includes(name, "-");
}

/** The host's open shadow root, else the closed one registered under `containerKey`, else null. */
export function shadowRootUnder(host, containerKey) {
  const view = host.ownerDocument === document ? window : host.ownerDocument?.defaultView;
  return host.shadowRoot ?? view?.[containerKey]?.getShadowRoot?.(host) ?? null;
}

/**
 * The slot that shows `element`, also one in a closed shadow root, whose slots the element does not see; null when
 * none does. `rootOf(host)` answers the host's shadow root, the closed ones that it knows included.
 */
export function slotOf(element, rootOf) {
  const slot = assignedSlotOf(element);
  if (slot) return slot;
  const host = parentOf(element);
  const root = host && rootOf(host);
  const slots = root ? natives.querySelectorAll(root, "slot") : [];
  for (let index = 0; index < slots.length; index++) {
    if (isSlot(slots[index]) && natives.includes(assignedNodesOf(slots[index]), element)) return slots[index];
  }
  return null;
}

/**
 * The element above `element` in the flat tree of its own document: the slot that shows it, else its parent or shadow
 * host; null at the root element. What draws an element, clips it or takes its clicks lies on this way up, and a slot
 * in a closed root is on it too. `rootOf(host)` answers the host's shadow root, as for `slotOf`.
 */
export const flatParentWithin = (element, rootOf) => slotOf(element, rootOf) ?? parentInDocumentOf(element);

/** The same, which goes on from the root element to the frame element that shows the document. */
export const flatParentThrough = (element, rootOf) =>
  flatParentWithin(element, rootOf) ?? frameElementOf(element.parentNode);

/**
 * The boxes around `element` in its document that scroll their content, nearest first, up the flat tree: a box in a
 * shadow root that shows the element through a slot holds it, though its light tree does not. The body and the root
 * element end the walk, as the document's own scrolling is the window's. `rootOf(host)` answers the host's shadow root,
 * as for `slotOf`.
 */
export function scrollersAround(element, rootOf) {
  const owner = element.ownerDocument;
  const scrollers = [];
  for (let node = flatParentThrough(element, rootOf); node?.ownerDocument === owner;) {
    if (node === owner.body || node === owner.documentElement) break;
    if (scrollAxesOf(node)) natives.push(scrollers, node);
    node = flatParentThrough(node, rootOf);
  }
  return scrollers;
}
