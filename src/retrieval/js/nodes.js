// Small facts about nodes, and the paths that name them: "/html[1]/body[1]/div[3]/text()[2]".

import { natives } from "../../browser_assets/js/common/natives.js";
import { findShadowRoot } from "../../browser_assets/js/common/container.js";
import { flatParentWithin, mayHostShadowRoot } from "../../browser_assets/js/common/shadow_roots.js";
import {
  SiblingIndex,
  cached,
  childNodesOf,
  isShadowRoot,
  parentOf,
  rootNodeOf,
  tagOf,
} from "../../browser_assets/js/common/dom.js";

/** Text or CDATA. */
export const isText = (node) => node.nodeType === 3 || node.nodeType === 4;

/** Whether there is more than white space and zero-width characters. */
export const hasText = (text) => natives.test(/[^\s\u200b-\u200d]/, text ?? "");

export function lowerAttribute(element, name) {
  const value = natives.getAttribute(element, name);
  return value === null ? "" : natives.toLowerCase(value);
}
export const roleOf = (element) => lowerAttribute(element, "role");
export const inputTypeOf = (input) => lowerAttribute(input, "type") || "text";

/** The shadow root of `host`, open or closed; null for an element that cannot hold one, which is asked nothing. */
const hostedRootOf = (host) => (mayHostShadowRoot(host) ? findShadowRoot(host) : null);

/**
 * What shows an element, in the tree that is laid out: the slot that shows it, also one in a closed shadow root, else
 * its parent, else the host of the shadow root that it tops. Null at the root element.
 */
export const shownParentOf = (element) => flatParentWithin(element, hostedRootOf);

/** The names of the element's attributes, as a table of `true`: one question to the DOM, where asking costs nothing. */
export function writtenNames(element) {
  const names = element.getAttributeNames();
  const written = Object.create(null);
  for (let index = 0; index < names.length; index++) written[names[index]] = true;
  return written;
}

/** Valid while the DOM is unchanged. */
export class NodePaths {
  #siblings = new SiblingIndex();
  #textPositions = new Map();
  #localPaths = new Map();

  /** `tag` is the element's `tagOf`, where the caller knows it. */
  segment(element, tag = tagOf(element)) {
    return `${tag}[${this.#siblings.of(element) + 1}]`;
  }

  textSegment(node) {
    if (!this.#textPositions.has(node)) {
      const siblings = childNodesOf(node.parentNode);
      let position = 0;
      for (let index = 0; index < siblings.length; index++) {
        if (isText(siblings[index])) this.#textPositions.set(siblings[index], ++position);
      }
    }
    return `text()[${this.#textPositions.get(node)}]`;
  }

  /** The path from the top of the element's own tree, which is the document or a shadow tree. */
  local(element) {
    return cached(this.#localPaths, element, () => {
      const parent = parentOf(element);
      return `${parent ? this.local(parent) : ""}/${this.segment(element)}`;
    });
  }

  /** The path through the shadow roots above the element, as the walk of the document hands it down. */
  composed(element) {
    const root = rootNodeOf(element);
    const local = this.local(element);
    return isShadowRoot(root) ? `${this.composed(root.host)}/#shadow-root[1]${local}` : local;
  }

  /** The paths of the shadow hosts that the element lies in, outermost first. */
  hostsAbove(element) {
    const root = rootNodeOf(element);
    return isShadowRoot(root) ? [...this.hostsAbove(root.host), this.composed(root.host)] : [];
  }

  /** Makes the local paths at and below `element` start with `path`. */
  rootAt(element, path) {
    this.#localPaths.set(element, path);
  }
}

/**
 * The shadow root of each element asked about, or null, as the walk of the document and the search for virtual lists
 * that follows it both ask. Valid while the DOM is unchanged: a page may attach a root to a row that it mounts later.
 */
export class ShadowRoots {
  #roots = new Map();

  of(element) {
    return mayHostShadowRoot(element) ? cached(this.#roots, element, findShadowRoot) : null;
  }
}
