// Text as the user sees it, shared by the element records and the search bundle.

import { natives } from "./natives.js";
import { holdsPassword } from "./attributes.js";
import { findShadowRoot, shadowRootOf } from "./container.js";
import { collapse } from "./strings.js";
import {
  assignedNodesOf,
  attempt,
  childNodesOf,
  elementById,
  isElement,
  isSlot,
  renderedTextOf,
  rootNodeOf,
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

/** Where an element's own tree is read in its place, which misses only what lies in shadow trees deeper still. */
const MAX_FLAT_DEPTH = 128;

/** Whether the element is a shadow host, or a slot that shows assigned nodes in place of its fallback content. */
const showsOtherTree = (element) =>
  Boolean(findShadowRoot(element)) || (isSlot(element) && assignedNodesOf(element).length > 0);

/**
 * Whether the composed tree shows at or below the element what its own tree does not: a shadow root's content, or
 * the nodes assigned to a slot. Only then do its text content and its rendered text miss what it shows.
 */
function showsOtherTrees(element) {
  if (showsOtherTree(element)) return true;
  const descendants = natives.querySelectorAll(element, "*");
  for (let index = 0; index < descendants.length; index++) {
    if (showsOtherTree(descendants[index])) return true;
  }
  return false;
}

/** The nodes that an element shows: those of its shadow root, or a slot's assigned ones, else its own children. */
export function flatChildNodes(element) {
  const root = findShadowRoot(element);
  return root ? childNodesOf(root) : shownChildNodes(element);
}

/**
 * The text content of an element as the composed tree holds it: a host's text is that of its shadow root, and a
 * slot's that of the nodes assigned to it. Styles and scripts in the trees so entered are no text.
 */
export function composedText(element, depth = 0) {
  if (depth >= MAX_FLAT_DEPTH || !showsOtherTrees(element)) return textOf(element);
  const pieces = natives.map(flatChildNodes(element), (node) => {
    if (isText(node)) return node.data;
    return isElement(node) && !hasUnseenText(node) ? composedText(node, depth + 1) : "";
  });
  return natives.join(pieces, "");
}

/**
 * The same for the nodes that the element holds in its own tree, all of them, even those that its shadow root does
 * not show. That root's own text is shadowText's.
 */
export function lightComposedText(element) {
  if (!findShadowRoot(element)) return composedText(element);
  const pieces = natives.map(childNodesOf(element), (node) => {
    if (isText(node)) return node.data;
    return isElement(node) && !hasUnseenText(node) ? composedText(node, 1) : "";
  });
  return natives.join(pieces, "");
}

function shownPiece(node, depth) {
  if (isText(node)) return node.data;
  if (!isElement(node) || hasUnseenText(node)) return "";
  const display = attempt(() => styleOf(node).display, "");
  if (display === "none") return "";
  const text = shownText(node, depth);
  return natives.test(IN_LINE_DISPLAYS, display) ? text : `\n${text}\n`;
}

/** The rendered text of an element, read through the composed tree: into shadow roots, and through slots. */
export function shownText(element, depth = 0, rendered = undefined) {
  if (depth >= MAX_FLAT_DEPTH || !showsOtherTrees(element)) return rendered ?? renderedTextOf(element);
  return natives.join(
    natives.map(flatChildNodes(element), (node) => shownPiece(node, depth + 1)),
    "",
  );
}

export const renderedText = (element) => natives.trim(shownText(element) || composedText(element));
/** The same within the element's own tree, where a slot stands for its fallback content. */
const renderedTreeText = (element) => natives.trim(renderedTextOf(element) || textOf(element));

/**
 * What an image or an icon says in place of text: an image's alt text, an icon's title or label, the label of an
 * element marked as an image. Null for an element of any other kind, whose words are its text.
 */
export function imageWords(element) {
  const tag = tagOf(element);
  if (tag === "img" || tag === "area" || (tag === "input" && natives.getAttribute(element, "type") === "image")) {
    return natives.trim(natives.getAttribute(element, "alt") ?? "");
  }
  if (tag === "svg") {
    return (
      collapse(natives.querySelector(element, "title")?.textContent) ||
      collapse(natives.getAttribute(element, "aria-label"))
    );
  }
  const isImage = natives.getAttribute(element, "role") === "img";
  return isImage ? natives.trim(natives.getAttribute(element, "aria-label") ?? "") : null;
}

/** Input types whose value is no text that the field shows. */
const UNSHOWN_VALUES = /^(checkbox|radio|file|image|hidden|color|range)$/i;

/**
 * What a form field shows of its value: an input's or a text area's text, the chosen options of a select; "" for a
 * password and for a value that is not shown as text. Null for an element of any other kind.
 */
export function fieldWords(element) {
  const tag = tagOf(element);
  if (tag === "select") {
    return joinWords(natives.map([...(element.selectedOptions ?? [])], (option) => collapse(option.text)));
  }
  if (tag !== "input" && tag !== "textarea") return null;
  const type = natives.getAttribute(element, "type") ?? "";
  if (holdsPassword(element) || (tag === "input" && natives.test(UNSHOWN_VALUES, type))) return "";
  return collapse(typeof element.value === "string" ? element.value : "");
}

/** The words of each image and icon in `element` that `selector` finds, in their order; "" for one of no words. */
export function imageWordsIn(element, selector) {
  return natives.map([...natives.querySelectorAll(element, selector)], (image) => imageWords(image) ?? "");
}

/** The texts of the elements that an attribute such as aria-labelledby names. */
export function referencedText(element, attribute) {
  const ids = natives.match(natives.getAttribute(element, attribute) ?? "", /\S+/g);
  if (!ids) return "";
  const root = rootNodeOf(element);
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
  if (holdsPassword(element)) return [];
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
