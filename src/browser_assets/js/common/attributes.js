// The attributes that may leave the page: all but the value of a hidden input or of a field that holds a password.

import { natives } from "./natives.js";
import { attempt, dictionary, styleOf } from "./dom.js";

export function holdsSecret(element) {
  return natives.test(/^(password|hidden)$/i, natives.getAttribute(element, "type") ?? "");
}

/** The autocomplete tokens by which a page asks the browser for a password or a one-time code to fill in. */
const SECRET_AUTOCOMPLETE = /^(current-password|new-password|one-time-code)$/i;

/**
 * Whether the page treats the field as holding a password: by its type, by asking the browser for a password or a
 * one-time code to fill in, or by drawing each of its characters as a dot. Anyone who sees such a field takes it for a
 * password, so its value is neither perceived nor told of what was typed into it.
 */
export function holdsPassword(element) {
  const asks = natives.some(tokensOf(element, "autocomplete"), (token) => natives.test(SECRET_AUTOCOMPLETE, token));
  return asks || holdsSecret(element) || masksCharacters(element);
}

/** Whether the field's style draws its characters as dots, discs or squares. */
function masksCharacters(element) {
  const security = attempt(() => styleOf(element).webkitTextSecurity, "none");
  return typeof security === "string" && security !== "" && security !== "none";
}

/** Calls `put(name, value)` for each attribute that may leave the page, in the element's own order. */
export function forEachPublicAttribute(element, put) {
  const names = element.getAttributeNames();
  for (let index = 0; index < names.length; index++) {
    const name = names[index];
    if (name.length === 5 && natives.toLowerCase(name) === "value" && holdsPassword(element)) continue;
    put(name, natives.getAttribute(element, name) ?? "");
  }
}

/** Name to value, in the element's own order. */
export function publicAttributes(element) {
  const attributes = new Map();
  forEachPublicAttribute(element, (name, value) => attributes.set(name, value));
  return attributes;
}

/** The same as a JSON object, made directly: a snapshot makes one for every element that it records. */
export function attributeRecord(element) {
  const record = dictionary();
  forEachPublicAttribute(element, (name, value) => (record[name] = value));
  return record;
}

/** The white-space separated words of an attribute. */
export const tokensOf = (element, name) => natives.match(natives.getAttribute(element, name) ?? "", /\S+/g) ?? [];
