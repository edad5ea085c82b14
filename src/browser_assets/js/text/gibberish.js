// Keeps encoded data, such as inline images and tokens in attributes, from drowning an element's search text.

import { natives } from "../common/natives.js";

const MAX_GIBBERISH_LENGTH = 20000;
const CONSONANT_RUN = 8;
const VOWELLESS = new RegExp(`[^aeiou]{${CONSONANT_RUN}}`, "i");

const tokensOf = (text) => natives.match(text, /[\p{L}\p{N}]+/gu) ?? [];

function isGibberish(token) {
  const plain = natives.replace(natives.normalize(token, "NFD"), /[\u0300-\u036f]/g, "");
  return natives.test(/[a-z]/i, plain) && natives.test(VOWELLESS, plain);
}

const totalLength = (texts) => natives.reduce(texts, (sum, text) => sum + text.length, 0);

/** The sources as they are, unless together they hold too much gibberish; then without it. */
export function withoutExcessGibberish(sources) {
  if (totalLength(natives.map(sources, ({ value }) => value)) <= MAX_GIBBERISH_LENGTH) return sources;
  const gibberish = natives.map(sources, ({ value }) => natives.filter(tokensOf(value), isGibberish));
  if (totalLength(natives.flat(gibberish)) <= MAX_GIBBERISH_LENGTH) return sources;

  const cleaned = natives.map(sources, (source, index) => {
    if (gibberish[index].length === 0) return source;
    const words = natives.filter(tokensOf(source.value), (token) => !isGibberish(token));
    return { ...source, value: natives.join(words, " ") };
  });
  return natives.filter(cleaned, ({ value }) => value);
}
