// Shaping text for the host.

import { natives } from "./natives.js";

/** Up to this length, a text is looked through for white space quicker than a regular expression replaces it. */
const MAX_LOOKED_THROUGH_LENGTH = 64;

/** Whether `text` is short and holds printable ASCII alone, with single spaces between words: it is collapsed already. */
function isCollapsed(text) {
  if (typeof text !== "string" || text.length > MAX_LOOKED_THROUGH_LENGTH) return false;
  const last = text.length - 1;
  for (let at = 0; at <= last; at++) {
    const character = text[at];
    if (character < " " || character > "~") return false;
    if (character === " " && (at === 0 || at === last || text[at - 1] === " ")) return false;
  }
  return true;
}

/** `text` with every run of white space one space, and none at either end. */
export const collapse = (text) => (isCollapsed(text) ? text : natives.trim(natives.replace(text ?? "", /\s+/g, " ")));

/** `text` without the characters that take no room, which editors put in an empty line to give it a height. */
export const withoutInvisibles = (text) => natives.replace(text ?? "", /[\u200B-\u200D\u2060\uFEFF]/g, "");

/** `text` without its white space or the characters that take no room: what an editor's redraw leaves of it. */
export const withoutSpacing = (text) => natives.replace(withoutInvisibles(text), /\s+/g, "");

/** `text` lower-cased, without its spacing (see withoutSpacing). */
export const compact = (text) => natives.toLowerCase(withoutSpacing(text));

/** At most `limit` units, never ending inside a surrogate pair. */
export function cut(text, limit) {
  if (text.length <= limit) return text;
  return natives.slice(text, 0, natives.codePointAt(text, limit - 1) > 0xffff ? limit - 1 : limit);
}

/**
 * `cut(collapse(text), limit)`, made of no more of a long text than it takes: the collapse of a text's beginning is
 * the beginning of its collapse, and once that runs past `limit` the rest of the text changes nothing.
 */
export function collapsedCut(text, limit) {
  const whole = typeof text === "string" ? text.length : 0;
  for (let length = 4 * limit; length < whole; length *= 4) {
    const collapsed = collapse(natives.slice(text, 0, length));
    if (collapsed.length > limit) return cut(collapsed, limit);
  }
  return cut(collapse(text), limit);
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
