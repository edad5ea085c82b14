// Text as the user sees it, shared by the element records and the search bundle.

import { natives } from "./natives.js";
import { holdsSecret } from "./attributes.js";
import { shadowRootOf } from "./container.js";
import {
  attempt,
  elementById,
  isElement,
  isShadowRoot,
  renderedTextOf,
  shownChildNodes,
  styleOf,
  tagOf,
  textOf,
} from "./dom.js";

const MAX_SHADOW_DEPTH = 10;
const UNSEEN_TAGS = ["style", "script", "template", "noscript"];
/** Those of boxes that flow with the text around them; any other box starts a line of its own. */
const IN_LINE_DISPLAYS = /^(inline|contents|ruby)/;

export const joinWords = (texts) => natives.join(natives.filter(texts, Boolean), " ");
export const hasUnseenText = (element) => natives.includes(UNSEEN_TAGS, tagOf(element));
export const isHeading = (element) => natives.test(/^h[1-6]$/, tagOf(element));

const isText = (node) => node.nodeType === 3 || node.nodeType === 4;

/**
 * Whether the element lies in a shadow tree and holds a slot that nodes are assigned to. Only then do its text
 * content and its rendered text miss what it shows: they read a slot's fallback content instead.
 */
function showsSlottedNodes(element) {
  if (!isShadowRoot(attempt(() => element.getRootNode(), null))) return false;
  const slots = tagOf(element) === "slot" ? [element] : [...natives.querySelectorAll(element, "slot")];
  return natives.some(slots, (slot) => attempt(() => slot.assignedNodes().length > 0, false));
}

/** The text content of an element as the composed tree holds it: a slot's text is that of the nodes assigned to it. */
export function composedText(element) {
  if (!showsSlottedNodes(element)) return textOf(element);
  const pieces = natives.map(shownChildNodes(element), (node) => {
    if (isText(node)) return node.data;
    return isElement(node) ? composedText(node) : "";
  });
  return natives.join(pieces, "");
}

function shownPiece(node) {
  if (isText(node)) return node.data;
  if (!isElement(node) || hasUnseenText(node)) return "";
  const display = attempt(() => styleOf(node).display, "");
  if (display === "none") return "";
  return natives.test(IN_LINE_DISPLAYS, display) ? shownText(node) : `\n${shownText(node)}\n`;
}

/** The rendered text of an element, read through the composed tree where slots show assigned nodes. */
export function shownText(element) {
  if (!showsSlottedNodes(element)) return renderedTextOf(element);
  return natives.join(natives.map(shownChildNodes(element), shownPiece), "");
}

export const renderedText = (element) => natives.trim(shownText(element) || composedText(element));
/** The same within the element's own tree, where a slot stands for its fallback content. */
const renderedTreeText = (element) => natives.trim(renderedTextOf(element) || textOf(element));

/** The texts of the elements that an attribute such as aria-labelledby names. */
export function referencedText(element, attribute) {
  const ids = natives.match(natives.getAttribute(element, attribute) ?? "", /\S+/g);
  if (!ids) return "";
  const root = element.getRootNode();
  return joinWords(
    natives.map(ids, (id) => {
      const named = elementById(root, id);
      return named ? natives.trim(composedText(named)) : "";
    }),
  );
}

function decodeCssString(text) {
  return natives.replace(text, /\\(?:([\da-f]{1,6})\s?|(.))/gis, (_, hex, character) => {
    return character ?? attempt(() => String.fromCodePoint(parseInt(hex, 16)), "");
  });
}

function pseudoContent(element, pseudoElement) {
  const { content } = styleOf(element, pseudoElement);
  const attribute = natives.exec(/^attr\(\s*([\w-]+)(?:\s+(?:string|url))?\s*\)$/, content);
  if (attribute) return natives.getAttribute(element, attribute[1]) ?? "";
  return decodeCssString(natives.exec(/^(["'])(.*)\1$/s, content)?.[2] ?? "");
}

/** The contents of ::before and ::after. */
export function pseudoContents(element) {
  // `content: attr(value)` would disclose the secret.
  if (holdsSecret(element)) return [];
  return natives.map(["::before", "::after"], (name) => attempt(() => pseudoContent(element, name), ""));
}

/**
 * The text in the element's shadow root and in those of the root's children. What its slots show is the element's own
 * text, which is read apart.
 */
export function shadowText(host, depth = 0) {
  const root = depth < MAX_SHADOW_DEPTH ? shadowRootOf(host) : null;
  const texts = natives.flatMap([...(root?.childNodes ?? [])], (node) => {
    if (node.nodeType === 3) return natives.trim(node.data);
    return isElement(node) && !hasUnseenText(node) ? [renderedTreeText(node), shadowText(node, depth + 1)] : [];
  });
  return joinWords(texts);
}

/** The options that a datalist offers for an input. */
export function suggestionsOf(element) {
  const options = tagOf(element) === "input" ? (element.list?.options ?? []) : [];
  return natives.filter(
    natives.map([...options], (option) => natives.trim(option.value) || natives.trim(option.textContent)),
    Boolean,
  );
}
