import assert from "node:assert/strict";
import { script } from "../support.js";

const semanticCapture = script("retrieval/js/semantic_capture.js");

export const BODY = "/html[1]/body[1]";

/** The script's answer, with `unit(text)`, the one unit of that source text, and `texts`, those that are not blank. */
export async function capture(page, charGuard = 120_000) {
  const answer = await page.evaluate(semanticCapture, { charGuard });
  assert.equal(
    JSON.stringify(answer, (_, value) => (value === undefined || Number.isNaN(value) ? "?" : value)),
    JSON.stringify(answer),
  );
  const unit = (text) => {
    const found = answer.units.filter(({ sourceText }) => sourceText === text);
    assert.equal(found.length, 1, `units that read "${text}"`);
    return found[0];
  };
  return { ...answer, unit, texts: answer.units.map(({ sourceText }) => sourceText).filter((text) => text.trim()) };
}
