// Shaping text for the host.

import { natives } from "./natives.js";

export const collapse = (text) => natives.trim(natives.replace(text ?? "", /\s+/g, " "));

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

/** Whether `after` is `before` with `part` put in at one place. */
export function isInsertion(before, part, after) {
  if (after.length !== before.length + part.length) return false;
  let prefix = 0;
  while (prefix < before.length && before[prefix] === after[prefix]) prefix++;
  let suffix = 0;
  while (suffix < before.length && before[before.length - 1 - suffix] === after[after.length - 1 - suffix]) suffix++;
  // Where `part` went in, what comes before it is the start of `before` and what follows it the rest.
  for (let at = prefix; at >= before.length - suffix && at >= 0; at--) {
    if (natives.slice(after, at, at + part.length) === part) return true;
  }
  return false;
}
