import { natives } from "../../../browser_assets/js/common/natives.js";
import { boxOf, parentInDocumentOf, styleOf, tagOf } from "../../../browser_assets/js/common/dom.js";
import { changeAsActedOn } from "../element/held_target.js";

/** Elements that a label does not stand in for: a choice made on one of them is made on it, never on the label's control. */
const OWN_CONTROLS =
  "a, input, textarea, button, select, option, optgroup, [role=link], [role=button], [role=checkbox], " +
  "[role=switch], [role=radio]";
const BUTTONS = "button, [role=button], [role=checkbox], [role=radio]";
const MAX_ANCESTORS = 256;

/** The select that a choice on `element` is made in: the element itself, or the select of the label around it. */
function selectOf(element) {
  if (tagOf(element) === "select") return element;
  const around = natives.closest(element, BUTTONS) ?? element;
  if (natives.matches(around, OWN_CONTROLS) || around.isContentEditable) return null;
  const control = natives.closest(around, "label")?.control;
  return control && tagOf(control) === "select" ? control : null;
}

function* ancestorsOf(element) {
  for (let depth = 0; element && depth < MAX_ANCESTORS; depth++) {
    yield element;
    element = parentInDocumentOf(element);
  }
}

/** The nearest `aria-disabled` of "true" or "false" on the element or above it says whether it is disabled. */
function isAriaDisabled(element) {
  for (const node of ancestorsOf(element)) {
    const disabled = natives.toLowerCase(natives.getAttribute(node, "aria-disabled") ?? "");
    if (disabled === "true" || disabled === "false") return disabled === "true";
  }
  return false;
}

function isShown(element) {
  if (element.checkVisibility && !element.checkVisibility()) return false;
  if (styleOf(element).visibility !== "visible") return false;
  const { width, height } = boxOf(element);
  return width > 0 && height > 0;
}

/** Why a person could not choose in the select through `element` now, or null when one could. */
function unchoosable(element, select) {
  if (!isShown(element)) return "the element is not visible";
  if (natives.matches(select, ":disabled") || isAriaDisabled(select)) return "the element is not enabled";
  const inert = natives.find([...ancestorsOf(select)], (node) => natives.hasAttribute(node, "inert"));
  return inert ? "the element is inert" : null;
}

const normalized = (text) => natives.replace(natives.trim(natives.replace(text, /\u200b/g, "")), /\s+/g, " ");

/**
 * Whether `option`, the `index`th of its select, is one that `wanted` asks for: a text asks for the option of that
 * value or label; {value}, {label} and {index} for the option that has each of those given.
 */
function asksFor(wanted, option, index) {
  const hasLabel = (label) => label === option.label || normalized(label) === normalized(option.label);
  if (typeof wanted === "string") return wanted === option.value || hasLabel(wanted);
  const { value, label, index: place } = wanted;
  return (
    (value === undefined || value === option.value) &&
    (label === undefined || hasLabel(label)) &&
    (place === undefined || place === index)
  );
}

/** The options that `choice` asks for, in document order, one only unless the select takes several; else why not. */
function optionsFor(select, choice) {
  let remaining = choice;
  const chosen = [];
  const options = [...select.options];
  for (let index = 0; index < options.length && remaining.length > 0; index++) {
    const option = options[index];
    const asked = (wanted) => asksFor(wanted, option, index);
    if (!natives.some(remaining, asked)) continue;
    if (natives.matches(option, ":disabled")) return { pending: "the option to choose is not enabled" };
    natives.push(chosen, option);
    remaining = select.multiple ? natives.filter(remaining, (wanted) => !asked(wanted)) : [];
  }
  return remaining.length > 0 ? { pending: "the select lacks an option asked for" } : { chosen };
}

/** Chooses `options` in the select, as a person's choice does, and tells the page as it would hear it. */
function choose(select, options) {
  select.value = undefined;
  for (const option of options) option.selected = true;
  select.dispatchEvent(new Event("input", { bubbles: true, composed: true }));
  select.dispatchEvent(new Event("change", { bubbles: true }));
}

/**
 * Chooses in the select of `element` the options that `choice` asks for (a list of texts and {value, label, index}),
 * in this one call, where `identity`, when given, finds that the element still stands for its perceived target: a
 * node that the page gave to another row since it was checked is not chosen in. Answers {chosen: true}; {withheld:
 * {found, row}} or {withheld: {unreadable}} where the element no longer stands for the target, or could not be checked;
 * {pending} where the select cannot take the choice yet, and says why; or {refused} where it never will.
 */
export default function (element, { choice, identity = null }) {
  if (!element.isConnected) return { refused: "Element is not attached to the DOM" };
  const withheld = identity ? changeAsActedOn(element, identity) : null;
  if (withheld) return { withheld };
  const select = selectOf(element);
  if (!select) return { refused: "Element is not a <select> element" };
  const pending = unchoosable(element, select);
  if (pending) return { pending };
  const found = optionsFor(select, choice);
  if (!found.chosen) return found;
  choose(select, found.chosen);
  return { chosen: true };
}
