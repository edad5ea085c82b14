// The attributes that may leave the page: all but the value of a password or hidden input.

import { natives } from "./natives.js";
import { dictionary } from "./dom.js";

export function holdsSecret(element) {
  return natives.test(/^(password|hidden)$/i, natives.getAttribute(element, "type") ?? "");
}

/**
 * Whether the page says that the field holds a password: by its type, or by asking the browser for a password to fill
 * in. Pages also ask for a new password to keep autofill out of ordinary fields, so what is shown of a field's value
 * follows the type alone; this serves what is told of a text that was typed.
 */
export function holdsPassword(element) {
  const asks = natives.some(tokensOf(element, "autocomplete"), (token) =>
    natives.test(/^(current|new)-password$/i, token),
  );
  return asks || holdsSecret(element);
}

/** Name to value, in the element's own order. */
export function publicAttributes(element) {
  const attributes = new Map();
  for (const name of element.getAttributeNames()) {
    if (natives.toLowerCase(name) === "value" && holdsSecret(element)) continue;
    attributes.set(name, natives.getAttribute(element, name) ?? "");
  }
  return attributes;
}

/** The same as a JSON object. */
export function attributeRecord(element) {
  const record = dictionary();
  for (const [name, value] of publicAttributes(element)) record[name] = value;
  return record;
}

/** The white-space separated words of an attribute. */
export const tokensOf = (element, name) => natives.match(natives.getAttribute(element, name) ?? "", /\S+/g) ?? [];
