// Time of the semantic capture script on pages of 5,000 and 20,000 elements, beside Playwright's ariaSnapshot().
//
// The budget is lifted, so that both read the whole page. The script is timed inside the page: how long its answer then
// takes to reach Node is Playwright's affair, and is reported beside it.

import { fileURLToPath } from "node:url";
import { launchChromium, openPage, script } from "../tests/page/support.js";
import { cataloguePage, elapsedMs, median } from "./support.js";

const SIZES = [5000, 20000];
const ROUNDS = 5;

const timedCapture = new Function(`return async () => {
  const startedAt = performance.now();
  const answer = await (${script("retrieval/js/semantic_capture.js")})({ charGuard: Infinity });
  return { answer, scriptMs: performance.now() - startedAt };
}`)();

async function measureRound(page) {
  let scriptMs;
  const deliveredMs = await elapsedMs(async () => ({ scriptMs } = await page.evaluate(timedCapture)));
  return { scriptMs, deliveredMs, ariaMs: await elapsedMs(() => page.locator("body").ariaSnapshot()) };
}

async function measureSize(browser, size) {
  const page = await openPage(browser, cataloguePage(size));
  const rounds = [];
  while (rounds.length < ROUNDS) rounds.push(await measureRound(page));
  const [scriptMs, deliveredMs, ariaMs] = ["scriptMs", "deliveredMs", "ariaMs"].map((name) =>
    Math.round(median(rounds.map((round) => round[name]))),
  );
  return {
    figure: `semantic capture script, ${size} elements`,
    measured: `${scriptMs} ms (${deliveredMs} ms with the answer's transfer)`,
    reference: `ariaSnapshot() ${ariaMs} ms`,
    goal: "at most the reference",
    met: scriptMs <= ariaMs,
  };
}

/** Answers rows of {figure, measured, reference, goal, met}. */
export async function measureSemanticCapture() {
  const browser = await launchChromium();
  try {
    const rows = [];
    for (const size of SIZES) rows.push(await measureSize(browser, size));
    return rows;
  } finally {
    await browser.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.table(await measureSemanticCapture());
