// Element paths, locators that resolve back to their element: "html[1]>html[1]>body[1]>my-card[1]>>S>>div[2]".
//
// ">>S>>" steps into a shadow root and ">>F>>" into a frame's document. The doubled first step is part of the format.

import { natives } from "./natives.js";
import { findShadowRoot } from "./container.js";
import {
  SiblingIndex,
  attempt,
  childrenOf,
  frameDocumentOf,
  frameElementOf,
  isElement,
  isShadowRoot,
  parentOf,
  rootNodeOf,
  tagOf,
} from "./dom.js";

const INTO_SHADOW = ">>S>>";
const INTO_FRAME = ">>F>>";
const MARKER = /(>>[SF]>>)/;
const STEP = /^(.*)\[(\d+)\]$/;

/** Makes the paths of many elements in linear time. Valid while the DOM is unchanged. */
export class ElementPaths {
  #siblings = new SiblingIndex();

  of(element) {
    return `html[1]>${this.#walk(element, { crossFrames: true })}`;
  }

  /** The path within the element's own document, also when that is a same-origin frame's. */
  inOwnDocument(element) {
    return `html[1]>${this.#walk(element, { crossFrames: false })}`;
  }

  /** The steps below the scanned document's body, which name an element within one scan; empty for the body itself. */
  belowBody(element) {
    return this.#walk(element, { crossFrames: true, stopAt: [document.body, document.documentElement] });
  }

  #walk(start, { crossFrames, stopAt = [] }) {
    let path = "";
    let separator = "";
    for (let element = start; element && !natives.includes(stopAt, element);) {
      path = `${tagOf(element)}[${this.#siblings.of(element) + 1}]${separator}${path}`;
      const parent = parentOf(element);
      const root = element.parentNode;
      if (parent) [element, separator] = [parent, ">"];
      else if (isShadowRoot(root)) [element, separator] = [root.host, INTO_SHADOW];
      else [element, separator] = [crossFrames ? frameElementOf(root) : null, INTO_FRAME];
    }
    return path;
  }
}

function stepDown(node, step) {
  const [, tag, position] = natives.exec(STEP, step) ?? [];
  if (tag === undefined) return null;
  const child = natives.filter(childrenOf(node), (element) => tagOf(element) === tag)[position - 1];
  const isDoubledRoot = tag === "html" && isElement(node) && tagOf(node) === "html";
  return child ?? (isDoubledRoot ? node : null);
}

/** The element that `path` leads to, or null. */
export function resolveElementPath(path) {
  if (typeof path !== "string") return null;
  let node = document;
  for (const piece of natives.split(path, MARKER)) {
    if (piece === INTO_SHADOW) node = isElement(node) && findShadowRoot(node);
    else if (piece === INTO_FRAME) node = frameDocumentOf(node);
    else for (const step of natives.filter(natives.split(piece, ">"), Boolean)) node &&= stepDown(node, step);
    if (!node) return null;
  }
  return isElement(node) ? node : null;
}

/**
 * The element that `path` leads to within this document: the part of it after its last step into a frame's document,
 * which is the whole path for an element of the top document. Null where it leads nowhere.
 */
export function resolveInOwnDocument(path) {
  if (typeof path !== "string") return null;
  return resolveElementPath(natives.at(natives.split(path, INTO_FRAME), -1));
}

/**
 * The documents on the way of `path`, innermost first, ending with the top one: those of the frames it enters. A path
 * that leads nowhere now gives those as far as it leads.
 */
function documentsAlong(path) {
  const documents = [document];
  let node = document;
  for (const piece of typeof path === "string" ? natives.split(path, MARKER) : []) {
    if (piece === INTO_SHADOW) node = isElement(node) && findShadowRoot(node);
    else if (piece === INTO_FRAME) node = frameDocumentOf(node);
    else for (const step of natives.filter(natives.split(piece, ">"), Boolean)) node &&= stepDown(node, step);
    if (!node) break;
    if (piece === INTO_FRAME) natives.push(documents, node);
  }
  return natives.reverse(documents);
}

/**
 * A selector that names `element` alone in its document, also inside shadow roots: the selector of each shadow host
 * above it within its own tree scope, outermost first, and then the element's own, joined as an element path steps
 * into a shadow root. `selectorOf` gives the selector of an element within its tree scope, or "" for none; so is the
 * answer where a host or the element has none.
 */
export function selectorThroughHosts(element, selectorOf) {
  let selector = selectorOf(element);
  for (let root = rootNodeOf(element); selector && isShadowRoot(root); root = rootNodeOf(root.host)) {
    const host = selectorOf(root.host);
    selector = host ? `${host}${INTO_SHADOW}${selector}` : "";
  }
  return selector || "";
}

/** The element that a selector of `selectorThroughHosts` finds in `scope`, a document, closed roots too; or null. */
export function elementThroughHosts(selector, scope = document) {
  let root = scope;
  let found = null;
  for (const piece of natives.split(selector, INTO_SHADOW)) {
    if (found) root = findShadowRoot(found);
    found = root && attempt(() => natives.querySelector(root, piece), null);
    if (!found) return null;
  }
  return found;
}

/**
 * The element that `selector`, made by `selectorThroughHosts` within its own document, finds for what lies on the way
 * of `path`, or null: in the innermost document on the way that holds a match, which is a same-origin frame's where
 * the element was found in one through a scroller of its own.
 */
export function elementOnTheWay(selector, path) {
  for (const scope of documentsAlong(path)) {
    const found = elementThroughHosts(selector, scope);
    if (found) return found;
  }
  return null;
}

/** The element that a scan path, the steps below the body that `belowBody` makes, leads to now, or null. */
export function resolveScanPath(scanPath) {
  const body = document.body;
  return body && resolveElementPath(`${new ElementPaths().of(body)}>${scanPath}`);
}

/** The path's last group as a CSS selector. */
export function pathAsSelector(path) {
  const steps = natives.split(natives.at(natives.split(path, MARKER), -1), ">");
  return natives.join(
    natives.map(
      natives.filter(steps, (step) => !natives.test(/^(html|body)\[/, step)),
      (step) => natives.replace(step, STEP, "$1:nth-of-type($2)"),
    ),
    " > ",
  );
}
