// The short text that names an element in its record, also when it renders none of its own.

import { natives } from "../common/natives.js";
import { holdsPassword } from "../common/attributes.js";
import { tagOf } from "../common/dom.js";
import { collapse, collapsedCut } from "../common/strings.js";
import { imageWords, imageWordsIn, joinWords, pseudoContents, shadowText, shownText } from "../common/text.js";

export const MAX_TEXT_LENGTH = 100;

const SLOT_LIMITS = { slots: 16, nodes: 64, textLength: 240 };
const SVG_SHAPES = natives.match(
  `
  path line polyline polygon rect circle ellipse use defs clippath mask filter stop lineargradient
  radialgradient`,
  /\S+/g,
);

export const shortText = (text) => collapsedCut(text, MAX_TEXT_LENGTH);

function slottedText(element) {
  const slots = tagOf(element) === "slot" ? [element] : [...natives.querySelectorAll(element, "slot")];
  const assignedTo = (slot) => natives.slice(slot.assignedNodes?.({ flatten: true }), 0, SLOT_LIMITS.nodes) ?? [];
  let text = "";
  for (const node of natives.flatMap(natives.slice(slots, 0, SLOT_LIMITS.slots), assignedTo)) {
    if (text.length >= SLOT_LIMITS.textLength) break;
    text = joinWords([text, collapse(node.textContent)]);
  }
  return text;
}

function imageText(element) {
  return joinWords(imageWordsIn(element, "img[alt]"));
}

function iconText(element) {
  const icon = natives.querySelector(element, "svg");
  return icon ? imageWords(icon) : "";
}

function synthesizedLabel(element) {
  if (natives.includes(SVG_SHAPES, tagOf(element))) return "";
  const pseudoText = collapse(joinWords(pseudoContents(element)));
  return pseudoText || slottedText(element) || imageText(element) || iconText(element) || shadowText(element);
}

function valueText(element) {
  const { value } = element;
  return value && typeof value !== "object" && !holdsPassword(element) ? String(value) : "";
}

/** `rendered`, when given, is the element's rendered text, read already. */
export function elementText(element, rendered = undefined) {
  return (
    shortText(shownText(element, 0, rendered)) || shortText(synthesizedLabel(element)) || shortText(valueText(element))
  );
}
