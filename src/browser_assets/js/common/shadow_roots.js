// Closed shadow roots, which the shadow bootstrap registers in the container object of their host's window.

import { natives } from "./natives.js";
import { assignedNodesOf, assignedSlotOf, isSlot, parentOf } from "./dom.js";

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
