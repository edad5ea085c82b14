// Where the nodes that a batch of mutations touched are shown, as the flat tree has it, against one element: within it,
// outside it, or nowhere. The children of a component's host are shown by the slots of its shadow root, which may lie
// within a scroller of the component that the host itself is outside of; a child that no slot shows is not rendered.
//
// One instance answers for the page as it is now, and remembers what it has looked up: make one for each batch.

import { natives } from "../common/natives.js";
import { shadowRootOf } from "../common/container.js";
import {
  assignedNodesOf,
  attempt,
  isElement,
  isShadowRoot,
  isSlot,
  listedNodes,
  parentInDocumentOf,
  parentOf,
} from "../common/dom.js";
import { MAX_NESTING } from "./anchor_points.js";

const PLACE = { within: "within", outside: "outside", nowhere: "nowhere" };

export class FlatPlaces {
  #element;
  #places = new Map();
  #slots = new Map();

  constructor(element) {
    this.#element = element;
  }

  /** Whether the mutation changed what is shown outside the element; a child that changes slots counts where it was. */
  changesOutside({ type, target, attributeName, oldValue, addedNodes, removedNodes }) {
    const isOutside = (place) => place === PLACE.outside;
    const root = type === "childList" && isElement(target) ? shadowRootOf(target) : null;
    if (root) {
      return (
        natives.some(listedNodes(addedNodes), (node) => isOutside(this.#placeOf(node))) ||
        natives.some(listedNodes(removedNodes), (node) => isOutside(this.#placeOfSlotNamed(root, slotNameOf(node))))
      );
    }
    const host = type === "attributes" && attributeName === "slot" ? parentOf(target) : null;
    const hostRoot = host && shadowRootOf(host);
    if (hostRoot && isOutside(this.#placeOfSlotNamed(hostRoot, oldValue ?? ""))) return true;
    return isOutside(this.#placeOf(target));
  }

  /** Whether the node is shown within the element. */
  holds(node) {
    return this.#placeOf(node) === PLACE.within;
  }

  #placeOf(node) {
    const passed = [];
    let place = PLACE.outside;
    for (let level = 0; node && level < MAX_NESTING; level++) {
      const known = this.#places.get(node);
      if (known) {
        place = known;
        break;
      }
      natives.push(passed, node);
      if (node === this.#element || this.#element.contains(node)) {
        place = PLACE.within;
        break;
      }
      // A shadow root shows what it holds within its host.
      if (isShadowRoot(node)) {
        node = node.host;
        continue;
      }
      // Up the node's own tree, to the ancestor that a host shows through a slot, or to the top of the tree.
      let shown = node;
      let host = parentOf(shown);
      while (host && !shadowRootOf(host)) [shown, host] = [host, parentOf(host)];
      node = host ? this.#slotsOf(shadowRootOf(host)).byNode.get(shown) : parentInDocumentOf(shown);
      if (host && !node) {
        place = PLACE.nowhere;
        break;
      }
    }
    for (const node of passed) this.#places.set(node, place);
    return place;
  }

  /** Where the host's children with that slot attribute are shown: nowhere without such a slot. */
  #placeOfSlotNamed(root, name) {
    const slot = this.#slotsOf(root).byName.get(name);
    if (slot) return this.#placeOf(slot);
    // A root that assigns its slots by hand shows what it likes, which no name tells.
    return root.slotAssignment === "manual" ? PLACE.outside : PLACE.nowhere;
  }

  /** The root's slots by name, the first of each, and what they show. */
  #slotsOf(root) {
    let slots = this.#slots.get(root);
    if (slots) return slots;
    slots = { byName: new Map(), byNode: new Map() };
    const found = natives.querySelectorAll(root, "slot");
    for (let index = 0; index < found.length; index++) {
      const slot = found[index];
      if (!isSlot(slot)) continue;
      const name = natives.getAttribute(slot, "name") ?? "";
      if (!slots.byName.has(name)) slots.byName.set(name, slot);
      for (const node of attempt(() => assignedNodesOf(slot), [])) slots.byNode.set(node, slot);
    }
    this.#slots.set(root, slots);
    return slots;
  }
}

const slotNameOf = (node) => (isElement(node) ? (natives.getAttribute(node, "slot") ?? "") : "");
