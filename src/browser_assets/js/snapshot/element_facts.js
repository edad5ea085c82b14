// What every kind of snapshot reads from an element, and how a snapshot request names one.

import { natives } from "../common/natives.js";
import { tokensOf } from "../common/attributes.js";
import { attempt, cached, renderedTextOf, styleOf, textOf } from "../common/dom.js";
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
