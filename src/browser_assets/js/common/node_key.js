// Node keys, the names of elements across captures: "body[0]/my-card[0]/S>div[0]/span[1]".

import { natives } from "./natives.js";
import { SiblingIndex, frameElementOf, isElement, isShadowRoot, parentOf, tagOf } from "./dom.js";

export const ROOT_KEY = "__root__";

const MAX_KEY_LENGTH = 512;
const KEPT_AT_EACH_END = 247;

function hash(text, seed, multiplier) {
  let value = seed;
  for (let i = 0; i < text.length; i++) value = Math.imul(value ^ natives.charCodeAt(text, i), multiplier);
  return natives.padStart(natives.toString(value >>> 0, 16), 8, "0");
}

/** Replaces the middle of an overlong key by a digest of the whole. */
export function boundedKey(key) {
  if (key.length <= MAX_KEY_LENGTH) return key;
  const digest = hash(key, 0x811c9dc5, 0x01000193) + hash(key, 0x9e3779b9, 0x85ebca6b);
  return `${natives.slice(key, 0, KEPT_AT_EACH_END)}#${digest}#${natives.slice(key, -KEPT_AT_EACH_END)}`;
}

/** Keys many elements in linear time. Valid while the DOM is unchanged. */
export class NodeKeys {
  #siblings = new SiblingIndex();
  #keys = new Map();
  /** Asked about at every step of every key, and an engine's getter each time. */
  #documentElement = document.documentElement;

  /** The element's key, at most 512 units long; null for anything else. */
  of(element) {
    return isElement(element) ? boundedKey(this.unbounded(element)) : null;
  }

  unbounded(element) {
    if (element === this.#documentElement) return ROOT_KEY;
    let key = this.#keys.get(element);
    if (key === undefined) {
      const parent = parentOf(element);
      // Most elements have a parent element, which is asked for first.
      key = parent ? this.#below(parent, `${tagOf(element)}[${this.#siblings.of(element)}]`) : this.#atTop(element);
      this.#keys.set(element, key);
    }
    return key;
  }

  /** The key of a step below `above`, a parent, shadow host or frame element; the step alone below none. */
  #below(above, segment) {
    return above && above !== this.#documentElement ? `${this.unbounded(above)}/${segment}` : segment;
  }

  /** The key of an element at the top of a shadow root or a document. */
  #atTop(element) {
    const tag = tagOf(element);
    const root = element.parentNode;
    if (isShadowRoot(root)) return this.#below(root.host, `S>${tag}[${this.#siblings.of(element)}]`);
    const frame = frameElementOf(root);
    return this.#below(frame, frame ? `F>${tag}` : tag);
  }
}

/** The key of one element; null for anything else. */
export const nodeKey = (element) => new NodeKeys().of(element);
