// Text as the user sees it, shared by the element records and the search bundle.

import { natives } from "./natives.js";
import { holdsSecret } from "./attributes.js";
import { shadowRootOf } from "./container.js";
import { attempt, elementById, isElement, renderedTextOf, styleOf, tagOf, textOf } from "./dom.js";

const MAX_SHADOW_DEPTH = 10;
const UNSEEN_TAGS = ["style", "script", "template", "noscript"];

export const joinWords = (texts) => natives.join(natives.filter(texts, Boolean), " ");
export const hasUnseenText = (element) => natives.includes(UNSEEN_TAGS, tagOf(element));
export const isHeading = (element) => natives.test(/^h[1-6]$/, tagOf(element));
export const renderedText = (element) => natives.trim(renderedTextOf(element) || textOf(element));

/** The texts of the elements that an attribute such as aria-labelledby names. */
export function referencedText(element, attribute) {
  const ids = natives.match(natives.getAttribute(element, attribute) ?? "", /\S+/g);
  if (!ids) return "";
  const root = element.getRootNode();
  return joinWords(natives.map(ids, (id) => natives.trim(elementById(root, id)?.textContent ?? "")));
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

/** The text in the element's shadow root and in those of the root's children. */
export function shadowText(host, depth = 0) {
  const root = depth < MAX_SHADOW_DEPTH ? shadowRootOf(host) : null;
  const texts = natives.flatMap([...(root?.childNodes ?? [])], (node) => {
    if (node.nodeType === 3) return natives.trim(node.data);
    return isElement(node) && !hasUnseenText(node) ? [renderedText(node), shadowText(node, depth + 1)] : [];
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
