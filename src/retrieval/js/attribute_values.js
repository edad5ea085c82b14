// The attributes and live values of an element that say something to a reader.

import { holdsPassword } from "../../browser_assets/js/common/attributes.js";
import { natives } from "../../browser_assets/js/common/natives.js";
import { hasText, inputTypeOf } from "./nodes.js";

const TEXT_VALUE_INPUT_TYPES = new Set(
  natives.split("button date datetime-local email month number reset search submit tel text time url week", " "),
);
const BOOLEAN_STATE_ATTRIBUTES = ["checked", "disabled", "multiple", "selected", "reversed"];
const ARIA_STATE_ATTRIBUTES = ["aria-expanded", "aria-selected", "aria-checked", "aria-pressed", "aria-current"];

const CONTENT_ATTRIBUTE_BY_TAG = new Map([
  ["input", "placeholder"],
  ["textarea", "placeholder"],
  ["option", "label"],
  ["optgroup", "label"],
]);
const STRUCTURAL_ATTRIBUTES_BY_TAG = new Map([
  ["th", ["colspan", "rowspan"]],
  ["td", ["colspan", "rowspan"]],
  ["ol", ["start"]],
  ["li", ["value"]],
]);
/** The controls whose values and states live in properties, which they hold without any attribute. */
const LIVE_VALUE_TAGS = new Set(["input", "option", "textarea"]);
/** Every attribute that can give a value, of any tag: an element with none of them gives none. */
const TOLD_ATTRIBUTES = new Set([
  "data-label",
  "aria-label",
  "title",
  "href",
  "alt",
  "aria-level",
  "datetime",
  ...natives.values(CONTENT_ATTRIBUTE_BY_TAG),
  ...natives.flat([...natives.values(STRUCTURAL_ATTRIBUTES_BY_TAG)]),
  ...BOOLEAN_STATE_ATTRIBUTES,
  ...ARIA_STATE_ATTRIBUTES,
]);

function tellsAnything(tag, written) {
  if (LIVE_VALUE_TAGS.has(tag)) return true;
  for (const name in written) {
    if (TOLD_ATTRIBUTES.has(name)) return true;
  }
  return false;
}

const ISO_DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?(?:Z|[+-](\d{2}):(\d{2}))?)?$/;
const MAX_OFFSET_MINUTES = 14 * 60;

function daysInMonth(year, month) {
  const isLeapYear = year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
  return [31, isLeapYear ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1] ?? 0;
}

function validIsoDateTime(text) {
  const match = natives.exec(ISO_DATE_TIME, text ?? "");
  if (!match) return false;
  const numbers = natives.map(natives.slice(match, 1), (digits) => Number(digits ?? 0));
  const [year, month, day, hour, minute, second, offsetHours, offsetMinutes] = numbers;
  const isDate = day >= 1 && day <= daysInMonth(year, month);
  const isOffset = offsetMinutes <= 59 && offsetHours * 60 + offsetMinutes <= MAX_OFFSET_MINUTES;
  return isDate && hour <= 23 && minute <= 59 && second <= 59 && isOffset;
}

/** The state that a native control holds in a property. It overrules both its attribute and its ARIA twin. */
function liveStateOf(element, tag) {
  if (tag === "option") return "selected";
  return tag === "input" && natives.includes(["checkbox", "radio"], inputTypeOf(element)) ? "checked" : null;
}

function addContent(element, tag, add) {
  add("content-attribute", "data-label");
  add("content-attribute", "aria-label");
  if (CONTENT_ATTRIBUTE_BY_TAG.has(tag)) add("content-attribute", CONTENT_ATTRIBUTE_BY_TAG.get(tag));
  add("content-attribute", "title");
  if (tag === "a" || tag === "area") add("url-attribute", "href");
  if (tag === "img") add("image-alt", "alt");
  // A field that a person takes for a password keeps its value to itself.
  const shownValue = () => (holdsPassword(element) ? null : element.value);
  if (tag === "textarea") add("control-value", "value", shownValue());
  if (tag === "input") {
    const type = inputTypeOf(element);
    if (type === "image") add("image-alt", "alt");
    add("structural-attribute", "type");
    if (TEXT_VALUE_INPUT_TYPES.has(type)) add("control-value", "value", shownValue());
  }
}

function addStructure(element, tag, add) {
  add("structural-attribute", "aria-level");
  for (const name of STRUCTURAL_ATTRIBUTES_BY_TAG.get(tag) ?? []) add("structural-attribute", name);
  if (tag === "time" && validIsoDateTime(natives.getAttribute(element, "datetime")))
    add("structural-attribute", "datetime");
}

function addStates(element, tag, written, add) {
  const liveState = liveStateOf(element, tag);
  for (const name of BOOLEAN_STATE_ATTRIBUTES) {
    if (name === liveState ? element[name] : written[name]) add("state-attribute", name, name);
  }
  for (const name of ARIA_STATE_ATTRIBUTES) {
    if (!liveState || name !== `aria-${liveState}`) add("state-attribute", name);
  }
}

/** A list of {kind, name, text}, none of them blank. `written` is the element's `writtenNames`. */
export function attributeValuesOf(element, tag, written) {
  const values = [];
  if (!tellsAnything(tag, written)) return values;
  const attribute = (name) => (written[name] ? natives.getAttribute(element, name) : null);
  const add = (kind, name, text = attribute(name)) => {
    if (text !== null && text !== undefined && hasText(text)) natives.push(values, { kind, name, text: String(text) });
  };
  addContent(element, tag, add);
  addStructure(element, tag, add);
  addStates(element, tag, written, add);
  return values;
}
