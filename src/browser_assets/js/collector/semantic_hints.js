// What the surroundings of an element say about it: its label, its heading, its state and its descriptions.

import { natives } from "../common/natives.js";
import {
  cached,
  idOf,
  isElement,
  parentOf,
  previousSiblingOf,
  rootNodeOf,
  shownChildNodes,
  tagOf,
} from "../common/dom.js";
import { composedText, isHeading, referencedText, suggestionsOf } from "../common/text.js";
import { shortText } from "./element_text.js";

const MAX_SUGGESTIONS = 10;
const CONTROL_TAGS = ["input", "select", "textarea", "button"];

/** Through slots, to the nodes assigned to them. */
function textWithoutControls(node) {
  if (!isElement(node)) return node.nodeType === 3 ? node.data : "";
  return natives.includes(CONTROL_TAGS, tagOf(node))
    ? ""
    : natives.join(natives.map(shownChildNodes(node), textWithoutControls), "");
}

/** Id to the first label that names it. */
function labelsIn(root) {
  const labels = [...natives.querySelectorAll(root, "label[for]")];
  return new Map(natives.map(natives.reverse(labels), (label) => [natives.getAttribute(label, "for"), label]));
}

function checkedState(element) {
  const isChecked = tagOf(element) === "input" && natives.test(/^(checkbox|radio)$/, element.type) && element.checked;
  return natives.getAttribute(element, "aria-checked") || (isChecked ? "true" : "");
}

/** Hints for many elements in linear time. Valid while the DOM is unchanged. */
export class SemanticHints {
  #labels = new Map();
  #headings = new Map();

  of(element) {
    const hints = {
      label: this.#label(element),
      heading: this.#heading(element),
      readonly: element.readOnly === true ? "true" : "",
      "aria-checked": checkedState(element),
      errorMessage: shortText(referencedText(element, "aria-errormessage")),
      description: shortText(referencedText(element, "aria-describedby")),
      suggestions: shortText(natives.join(natives.slice(suggestionsOf(element), 0, MAX_SUGGESTIONS), ", ")),
    };
    return Object.fromEntries(natives.filter(Object.entries(hints), ([, text]) => text));
  }

  /** The text of the label of a form field, or "". */
  labelOf(element) {
    return this.#label(element);
  }

  #label(element) {
    const id = idOf(element);
    const label =
      (id && cached(this.#labels, rootNodeOf(element), labelsIn).get(id)) || natives.closest(element, "label");
    return shortText(label && textWithoutControls(label)) || shortText(referencedText(element, "aria-labelledby"));
  }

  /** The first heading met when stepping to the previous sibling, or else the parent, again and again. */
  #heading(element) {
    const passed = [];
    let text = "";
    for (let node = element; node; node = previousSiblingOf(node) ?? parentOf(node)) {
      if (node !== element && isHeading(node)) {
        text = shortText(composedText(node));
        break;
      }
      if (this.#headings.has(node)) {
        text = this.#headings.get(node);
        break;
      }
      natives.push(passed, node);
    }
    for (const node of passed) this.#headings.set(node, text);
    return text;
  }
}
