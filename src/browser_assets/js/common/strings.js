// Shaping text for the host.

export const collapse = (text) => (text ?? "").replace(/\s+/g, " ").trim();

/** At most `limit` units, never ending inside a surrogate pair. */
export function cut(text, limit) {
  if (text.length <= limit) return text;
  return text.slice(0, text.codePointAt(limit - 1) > 0xffff ? limit - 1 : limit);
}
