// Keeps encoded data, such as inline images and tokens in attributes, from drowning an element's search text.

const MAX_GIBBERISH_LENGTH = 20000;
const CONSONANT_RUN = 8;
const VOWELLESS = new RegExp(`[^aeiou]{${CONSONANT_RUN}}`, "i");

const tokensOf = (text) => text.match(/[\p{L}\p{N}]+/gu) ?? [];

function isGibberish(token) {
  const plain = token.normalize("NFD").replace(/[\u0300-\u036f]/g, "");
  return /[a-z]/i.test(plain) && VOWELLESS.test(plain);
}

const totalLength = (texts) => texts.reduce((sum, text) => sum + text.length, 0);

/** The sources as they are, unless together they hold too much gibberish; then without it. */
export function withoutExcessGibberish(sources) {
  if (totalLength(sources.map(({ value }) => value)) <= MAX_GIBBERISH_LENGTH) return sources;
  const gibberish = sources.map(({ value }) => tokensOf(value).filter(isGibberish));
  if (totalLength(gibberish.flat()) <= MAX_GIBBERISH_LENGTH) return sources;

  const cleaned = sources.map((source, index) => {
    if (gibberish[index].length === 0) return source;
    const words = tokensOf(source.value).filter((token) => !isGibberish(token));
    return { ...source, value: words.join(" ") };
  });
  return cleaned.filter(({ value }) => value);
}
