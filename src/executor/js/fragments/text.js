/** Cuts by code points: half a surrogate pair would not survive the way to the host. */
export function firstCharacters(text, count) {
  return [...text.slice(0, 2 * count)].slice(0, count).join("");
}
