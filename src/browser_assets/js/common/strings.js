// Shaping text for the host.

import { natives } from "./natives.js";

export const collapse = (text) => natives.trim(natives.replace(text ?? "", /\s+/g, " "));

/** At most `limit` units, never ending inside a surrogate pair. */
export function cut(text, limit) {
  if (text.length <= limit) return text;
  return natives.slice(text, 0, natives.codePointAt(text, limit - 1) > 0xffff ? limit - 1 : limit);
}

/** How many times `part` is found in `text`, none overlapping another; none of an empty `part`. */
export function occurrences(text, part) {
  let count = 0;
  for (let at = natives.indexOf(text, part); part && at !== -1; at = natives.indexOf(text, part, at + part.length))
    count++;
  return count;
}
