// Shaping text for the host.

import { natives } from "./natives.js";

export const collapse = (text) => natives.trim(natives.replace(text ?? "", /\s+/g, " "));

/** `text` without the characters that take no room, which editors put in an empty line to give it a height. */
export const withoutInvisibles = (text) => natives.replace(text ?? "", /[\u200B-\u200D\u2060\uFEFF]/g, "");

/** At most `limit` units, never ending inside a surrogate pair. */
export function cut(text, limit) {
  if (text.length <= limit) return text;
  return natives.slice(text, 0, natives.codePointAt(text, limit - 1) > 0xffff ? limit - 1 : limit);
}

/**
 * How many times `part` is found in `text`, none overlapping another, counted up to `limit`; none of an empty `part`.
 */
export function occurrences(text, part, limit = Infinity) {
  let count = 0;
  for (let at = part ? natives.indexOf(text, part) : -1; at !== -1 && count < limit; count++) {
    at = natives.indexOf(text, part, at + part.length);
  }
  return count;
}
