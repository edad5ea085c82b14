// What every kind of snapshot reads from an element, and how a snapshot request names one.

import { natives } from "../common/natives.js";
import { tokensOf } from "../common/attributes.js";
import { findShadowRoot } from "../common/container.js";
import {
  attempt,
  cached,
  childNodesOf,
  isElement,
  isLaidOut,
  renderedTextOf,
  styleOf,
  tagOf,
  textOf,
} from "../common/dom.js";
import { resolveElementPath } from "../common/element_path.js";

const MAX_TEXT_LENGTH = 1000;
const CONTROLS = 'input:not([type="hidden"]), select, textarea, button, meter, output, progress';
const CONTROLS_LIMITS = { length: 4096, idLength: 256, ids: 64 };

export const ID_REFERENCE_ATTRIBUTES = natives.split(
  "for form list aria-labelledby aria-controls aria-describedby aria-activedescendant",
  " ",
);

export const HANDLER_NAMES = natives.match(
  `
  onclick onmousedown onmouseup onmousemove onpointerdown onpointerup onpointermove onpointercancel ontouchstart
  ontouchend ontouchmove ontouchcancel onkeydown onkeyup onkeypress onchange oninput ondblclick oncontextmenu`,
  /\S+/g,
);

export const hasHandler = (element, name) => typeof element[name] === "function";
/** The first `MAX_TEXT_LENGTH` units of a text. Most texts are shorter, and are kept as they are. */
const cappedText = (text) => (text.length > MAX_TEXT_LENGTH ? natives.slice(text, 0, MAX_TEXT_LENGTH) : text);
export const textContentOf = (element) => cappedText(textOf(element));
/** What a record keeps of a rendered text. */
export const innerTextFrom = (rendered) => cappedText(rendered);
export const innerTextOf = (element) => innerTextFrom(renderedTextOf(element));

/**
 * Whether the element is one of the wrappers of a page, whose rendered text is often that of one element within them:
 * the whole page's. Every element of a snapshot is asked, and this is plain comparisons.
 */
function isWrapper(element) {
  const tag = tagOf(element);
  return tag === "html" || tag === "body";
}
/** What a wrapper may hold as its one rendered child: a box that adds no text of its own and no break that stays. */
const WRAPPED_TAGS = ["body", "main", "div", "section", "article"];
const BLOCK_DISPLAYS = /^(block|flex|grid|flow-root)$/;
/** White space that collapses away between blocks; a carriage return and a form feed may not. */
const COLLAPSING_SPACE = /^[ \t\n]*$/;

const isBlock = (style) => natives.test(BLOCK_DISPLAYS, style.display) && style.contentVisibility === "visible";

/**
 * The one element whose rendered text the wrapper's is, or null. Such a wrapper lays out blocks, and holds no
 * shadow tree; besides the block it holds only comments, what is not rendered, and white space that collapses
 * between blocks. The block lays out its own content, as the wrapper does: neither reads then as its text content.
 * The breaks that its being a block adds are trimmed at the ends of the wrapper's text.
 */
function textWrappedBy(wrapper) {
  if (!isWrapper(wrapper) || findShadowRoot(wrapper)) return null;
  const style = styleOf(wrapper);
  if (!isBlock(style) || style.whiteSpaceCollapse !== "collapse" || !isLaidOut(wrapper)) return null;
  let only = null;
  for (const node of childNodesOf(wrapper)) {
    if (node.nodeType === 8) continue;
    if (node.nodeType === 3 && natives.test(COLLAPSING_SPACE, node.data)) continue;
    if (!isElement(node)) return null;
    if (styleOf(node).display === "none") continue;
    if (only) return null;
    only = node;
  }
  const isWrapped = only && natives.includes(WRAPPED_TAGS, tagOf(only)) && !findShadowRoot(only);
  return isWrapped && isBlock(styleOf(only)) && isLaidOut(only) ? only : null;
}

/**
 * What records keep of the rendered texts of elements, read while the page does not change. The rendered text of a
 * wrapper that holds one block alone is that block's: the whole page's text is read once, not once for html, once for
 * body and once for the element that holds the page.
 */
export class InnerTexts {
  #texts = new Map();

  /** `text` is what a record keeps of the element's rendered text, read already. */
  know(element, text) {
    this.#texts.set(element, text);
  }

  /** Only the texts of wrapped elements are kept, each of which is asked for again for its own record. */
  of(element) {
    const known = this.#texts.get(element);
    if (known !== undefined) return known;
    if (!isWrapper(element)) return innerTextOf(element);
    const wrapped = attempt(() => textWrappedBy(element), null);
    if (!wrapped) return innerTextOf(element);
    const text = this.of(wrapped);
    this.#texts.set(wrapped, text);
    return text;
  }
}
export const firstControlIn = (element) => element.firstElementChild && natives.querySelector(element, CONTROLS);

/** The CSS property that a style attribute's name stands for: "pointerEvents" is "pointer-events". */
function cssPropertyName(name) {
  if (name === "cssFloat") return "float";
  const dashed = natives.replace(name, /[A-Z]/g, (letter) => `-${natives.toLowerCase(letter)}`);
  return natives.startsWith(dashed, "webkit-") ? `-${dashed}` : dashed;
}

const getPropertyValue = CSSStyleDeclaration.prototype.getPropertyValue;
/** The property names of each list of attribute names that records are made with. */
const propertyNames = new WeakMap();

/**
 * The computed values of `names`, by name, for each of `elements` in order. Asked by property name, a computed style
 * answers the same as by its attribute, in much less time; and the browser answers one property of many styles, one
 * after another, quicker than many properties of each.
 */
export function styleRecords(elements, names) {
  const styles = natives.map(elements, (element) => styleOf(element));
  const properties = cached(propertyNames, names, () => natives.map(names, cssPropertyName));
  const records = natives.map(elements, () => ({}));
  for (let i = 0; i < names.length; i++) {
    const name = names[i];
    // One list of arguments serves every style: each read is made directly, without a list of its own.
    const property = [properties[i]];
    for (let j = 0; j < styles.length; j++) records[j][name] = natives.apply(getPropertyValue, styles[j], property);
  }
  return records;
}

export const styleRecord = (element, names) => styleRecords([element], names)[0];

export function rectRecord({ x, y, width, height }) {
  return { left: x, top: y, right: x + width, bottom: y + height, width, height, x, y };
}

/** Grids name every cell in aria-controls, so its ids are capped. */
function controlledIds(value) {
  const { length, idLength, ids } = CONTROLS_LIMITS;
  const words = natives.match(natives.slice(value, 0, length), /\S+/g) ?? [];
  const isLastWordCut = natives.test(/^\S\S$/, natives.slice(value, length - 1, length + 1));
  if (isLastWordCut) natives.pop(words);
  return natives.slice([...new Set(natives.filter(words, (word) => word.length <= idLength))], 0, ids);
}

const ID_REFERENCES = new Set(ID_REFERENCE_ATTRIBUTES);

/** The ids by which the element names others. Every element of a snapshot is asked, and most name none: a plain loop. */
export function referencedIds(element) {
  const names = element.getAttributeNames();
  let ids = [];
  for (let index = 0; index < names.length; index++) {
    const name = names[index];
    if (!ID_REFERENCES.has(name)) continue;
    const named =
      name === "aria-controls" ? controlledIds(natives.getAttribute(element, name)) : tokensOf(element, name);
    ids = natives.concat(ids, named);
  }
  return ids;
}

export const findBySelector = (selector) => attempt(() => natives.querySelector(document, selector), null);

/** The element that a request names; the path goes first where the selector is ambiguous. */
export function findElement({ selector, path }, selectorCollides) {
  return (selectorCollides ? resolveElementPath(path) : null) ?? findBySelector(selector) ?? resolveElementPath(path);
}
