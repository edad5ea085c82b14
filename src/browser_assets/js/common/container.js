// The container object: the one place in a window where page scripts keep state between evaluations.

import { CONTAINER_NAME, builtins, containerObject } from "./builtins.js";
import { natives } from "./natives.js";
import { isShadowRoot } from "./dom.js";
import { flatParentThrough, scrollersAround as flatScrollersAround, shadowRootUnder } from "./shadow_roots.js";

const CONTAINER_KEY = Symbol.for(CONTAINER_NAME);

/** This window's container object, created on first use. */
export const container = containerObject;

/**
 * `code`, or the same code as an earlier script of this window kept it under `name`. The collectors of a scan go
 * through every element of a page; kept from one scan to the next, they run as the engine has optimized them in the
 * scans before, and not from the start again. Kept code calls the built-ins of the script that kept it, so it is taken
 * again only by a script that has the same ones: those that the bootstrap keeps for every script of its document.
 */
export function keptCode(name, code) {
  const kept = (container().__v2KeptCode__ ??= Object.create(null));
  if (kept[name]?.builtins === builtins()) return kept[name].code;
  kept[name] = { code, builtins: builtins() };
  return code;
}

/** The container object that knows about `node`: a same-origin frame registers its nodes in its own. */
export function containerOf(node) {
  const owner = node.ownerDocument ?? document;
  if (owner === document) return container();
  const view = owner.defaultView;
  return view?.[CONTAINER_NAME] ?? view?.[CONTAINER_KEY];
}

export const shadowRootOf = (host) => shadowRootUnder(host, CONTAINER_KEY);

/**
 * The same, also asking a `getShadowRoot` that the page or its automation defines. A function of that name may mean
 * something else, so only a root of this very host counts.
 */
export function findShadowRoot(host) {
  // Walks ask this of nearly every element, so the reads are guarded in place rather than through callbacks.
  let fromPage = null;
  let kept = null;
  try {
    fromPage = host.ownerDocument.defaultView.getShadowRoot?.(host);
  } catch {
    // Told as none.
  }
  try {
    kept = shadowRootOf(host);
  } catch {
    // Told as none.
  }
  if (isShadowRoot(fromPage) && fromPage.host === host) return fromPage;
  return isShadowRoot(kept) && kept.host === host ? kept : null;
}

/** Shadow roots nest at most this deep where a point is looked for below their hosts. */
const MAX_HIT_NESTING = 30;

/**
 * The elements under a point of `owner`, a document, outermost first, down through the shadow roots at the point: each
 * host's root tells what of it stands there. Frames are not entered: one is the last of them.
 */
export function elementsAtPoint(owner, x, y) {
  const first = owner.elementFromPoint(x, y);
  if (!first) return [];
  const chain = [first];
  while (chain.length <= MAX_HIT_NESTING) {
    const inner = shadowRootOf(natives.at(chain, -1))?.elementFromPoint(x, y);
    if (!inner || natives.includes(chain, inner)) break;
    natives.push(chain, inner);
  }
  return chain;
}

/** The element above `element` in the flat tree: the slot that shows it, else its parent, shadow host or frame. */
export const flatParentOf = (element) => flatParentThrough(element, shadowRootOf);

/** The boxes around `element` in its document that scroll their content, nearest first, up the flat tree. */
export const scrollersAround = (element) => flatScrollersAround(element, shadowRootOf);

/** Whether `node` is `ancestor` or is shown within it, in the flat tree. */
export function isShownWithin(node, ancestor) {
  for (let current = node; current; current = flatParentOf(current)) if (current === ancestor) return true;
  return false;
}
