// What every kind of snapshot reads from an element, and how a snapshot request names one.

import { tokensOf } from "../common/attributes.js";
import { attempt, renderedTextOf, styleOf, textOf } from "../common/dom.js";
import { resolveElementPath } from "../common/element_path.js";

const MAX_TEXT_LENGTH = 1000;
const CONTROLS = 'input:not([type="hidden"]), select, textarea, button, meter, output, progress';
const CONTROLS_LIMITS = { length: 4096, idLength: 256, ids: 64 };

export const ID_REFERENCE_ATTRIBUTES =
  "for form list aria-labelledby aria-controls aria-describedby aria-activedescendant".split(" ");

export const HANDLER_NAMES = `
  onclick onmousedown onmouseup onmousemove onpointerdown onpointerup onpointermove onpointercancel ontouchstart
  ontouchend ontouchmove ontouchcancel onkeydown onkeyup onkeypress onchange oninput ondblclick oncontextmenu`.match(
  /\S+/g,
);

export const hasHandler = (element, name) => typeof element[name] === "function";
export const textContentOf = (element) => textOf(element).slice(0, MAX_TEXT_LENGTH);
export const innerTextOf = (element) => renderedTextOf(element).slice(0, MAX_TEXT_LENGTH);
export const firstControlIn = (element) => element.firstElementChild && element.querySelector(CONTROLS);

export function styleRecord(element, names) {
  const style = styleOf(element);
  const record = {};
  for (const name of names) record[name] = style[name] ?? "";
  return record;
}

export function rectRecord({ x, y, width, height }) {
  return { left: x, top: y, right: x + width, bottom: y + height, width, height, x, y };
}

/** Grids name every cell in aria-controls, so its ids are capped. */
function controlledIds(value) {
  const { length, idLength, ids } = CONTROLS_LIMITS;
  const words = value.slice(0, length).match(/\S+/g) ?? [];
  const isLastWordCut = /^\S\S$/.test(value.slice(length - 1, length + 1));
  if (isLastWordCut) words.pop();
  return [...new Set(words.filter((word) => word.length <= idLength))].slice(0, ids);
}

/** The ids by which the element names others. */
export function referencedIds(element) {
  const names = element.getAttributeNames().filter((name) => ID_REFERENCE_ATTRIBUTES.includes(name));
  return names.flatMap((name) =>
    name === "aria-controls" ? controlledIds(element.getAttribute(name)) : tokensOf(element, name),
  );
}

export const findBySelector = (selector) => attempt(() => document.querySelector(selector), null);

/** The element that a request names; the path goes first where the selector is ambiguous. */
export function findElement({ selector, path }, selectorCollides) {
  return (selectorCollides ? resolveElementPath(path) : null) ?? findBySelector(selector) ?? resolveElementPath(path);
}
