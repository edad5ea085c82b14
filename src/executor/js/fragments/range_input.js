export function isRangeInput(element) {
  return element instanceof HTMLInputElement && element.type === "range";
}

/** The number that the text starts with, or null. */
export function numberIn(text) {
  const number = parseFloat(text);
  return Number.isFinite(number) ? number : null;
}

/** A maximum of 0 is a real one, while a step of 0 means the default step. */
export function rangeOf(input) {
  return { min: numberIn(input.min) ?? 0, max: numberIn(input.max) ?? 100, step: numberIn(input.step) || 1 };
}
