// Lists the page's visible texts and control values in reading order, each with its box, heading and selector.

import { natives } from "../common/natives.js";
import { holdsPassword } from "../common/attributes.js";
import { shadowRootOf } from "../common/container.js";
import {
  XHTML_NAMESPACE,
  boxOf,
  childrenOf,
  hasExtent,
  parentOf,
  previousSiblingOf,
  roundedBox,
  styleOf,
  tagOf,
} from "../common/dom.js";
import { collapse, cut } from "../common/strings.js";
import { composedText, isHeading, joinWords } from "../common/text.js";
import { PageSelectors } from "../selector/page_selectors.js";
import { withNativeGeometry } from "./native_geometry.js";

const MAX_HEADING_LENGTH = 50;
const SKIPPED_TAGS = ["script", "style", "noscript", "meta", "link", "svg"];
const ALWAYS_RENDERED_TAGS = ["slot", "body", "html"];
const UNLISTED_INPUT_TYPES = ["password", "hidden", "file", "checkbox", "radio"];

function hasVisibleBox(element) {
  if (element.checkVisibility) return element.checkVisibility();
  return element.offsetParent !== null || styleOf(element).position === "fixed";
}

function isIndexed(element) {
  if (element.namespaceURI !== XHTML_NAMESPACE || natives.includes(SKIPPED_TAGS, tagOf(element))) return false;
  if (natives.includes(ALWAYS_RENDERED_TAGS, tagOf(element))) return true;
  // A wrapper with `display: contents` has no box, but what it holds is rendered.
  return hasVisibleBox(element) || styleOf(element).display === "contents";
}

function composedChildrenOf(element) {
  const assigned = tagOf(element) === "slot" ? element.assignedElements() : [];
  return assigned.length > 0 ? assigned : childrenOf(shadowRootOf(element) ?? element);
}

function ownText(element) {
  return joinWords(natives.map([...element.childNodes], (node) => node.nodeType === 3 && natives.trim(node.data)));
}

function controlValue(element) {
  const tag = tagOf(element);
  if (tag === "select") return element.selectedOptions[0]?.text ?? "";
  const showsValue = tag === "textarea" || (tag === "input" && !natives.includes(UNLISTED_INPUT_TYPES, element.type));
  return showsValue && !holdsPassword(element) ? element.value : "";
}

/** The heading that directly precedes the element or one of its ancestors. */
function headingOf(element) {
  for (let node = element; node; node = parentOf(node)) {
    const previous = previousSiblingOf(node);
    if (previous && isHeading(previous)) return cut(collapse(composedText(previous)), MAX_HEADING_LENGTH);
  }
  return "";
}

/** Yields {element, text} and {element, text, isValue}; a text may be blank. */
function* pageTexts() {
  const pending = document.body ? [document.body] : [];
  while (pending.length > 0) {
    const element = natives.pop(pending);
    if (!isIndexed(element)) continue;
    yield { element, text: ownText(element) };
    yield { element, text: controlValue(element), isValue: true };
    for (const child of natives.reverse(composedChildrenOf(element))) natives.push(pending, child);
  }
}

function indexEntries({ maxEntries, maxTextChars, maxTotalTextChars }) {
  const selectors = new PageSelectors();
  const entries = [];
  let totalLength = 0;
  for (const { element, text: fullText, ...marks } of pageTexts()) {
    const text = natives.trim(cut(collapse(fullText), maxTextChars));
    if (text.length <= 1) continue;
    if (entries.length >= maxEntries || totalLength + text.length > maxTotalTextChars) break;

    const selector = selectors.of(element);
    const box = boxOf(element);
    if (!selector || !hasExtent(box)) continue;
    natives.push(entries, {
      tag: tagOf(element),
      text,
      heading: headingOf(element),
      selector,
      ...roundedBox(box),
      ...marks,
    });
    totalLength += text.length;
  }
  return entries;
}

export default function (limits) {
  return withNativeGeometry(() => indexEntries(limits));
}
