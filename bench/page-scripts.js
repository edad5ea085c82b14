// Script time of a scan position on pages of 5,000 and 20,000 elements, beside Playwright's ariaSnapshot().
//
// A position also snapshots the subtree of everything it finds. The one that first hits the wrapper around a page's
// content therefore pays for the whole page, so the slowest position is reported beside the median one.

import { fileURLToPath } from "node:url";
import { beginScan, scripts } from "../tests/page/scan.js";
import { launchChromium, openPage } from "../tests/page/support.js";
import { cataloguePage, elapsedMs, median } from "./support.js";

const SIZES = [5000, 20000];
const ROUNDS = 5;
const SCAN_ROWS = [0, 360, 720, 1080, 1440];
const MAX_GROWTH = 5;

const positionMs = (answer) => answer.perPositionResults[0].perPositionWallMs;

async function measureRound(page) {
  const scan = await beginScan(page);
  const times = [];
  for (const y of SCAN_ROWS) times.push(positionMs(await scan.at(y)));
  await page.evaluate(scripts.teardown);
  const aria = await elapsedMs(() => page.locator("body").ariaSnapshot());
  return { slowest: Math.max(...times), median: median(times), aria };
}

/** Medians by page size. The sizes take turns, so that a busy machine slows both alike. */
async function measureSizes(browser) {
  const pages = await Promise.all(SIZES.map((size) => openPage(browser, cataloguePage(size))));
  const rounds = SIZES.map(() => []);
  for (let round = 0; round < ROUNDS; round++) {
    for (const [index, page] of pages.entries()) rounds[index].push(await measureRound(page));
  }
  const medianOf = (results, name) => [name, median(results.map((result) => result[name]))];
  return rounds.map((results) =>
    Object.fromEntries(["slowest", "median", "aria"].map((name) => medianOf(results, name))),
  );
}

function rowsFor(position, times) {
  const ms = (value) => `${Math.round(value)} ms`;
  const [small, large] = times.map((time) => time[position]);
  return [
    ...times.map((time, index) => ({
      figure: `script time of the ${position} scan position, ${SIZES[index]} elements`,
      measured: ms(time[position]),
      reference: `ariaSnapshot() ${ms(time.aria)}`,
      goal: "at most the reference",
      met: time[position] <= time.aria,
    })),
    {
      figure: `script time of the ${position} scan position, four times the elements`,
      measured: `${(large / small).toFixed(1)} times`,
      reference: ms(small),
      goal: `at most ${MAX_GROWTH} times`,
      met: large <= MAX_GROWTH * small,
    },
  ];
}

/** Answers rows of {figure, measured, reference, goal, met}. */
export async function measurePageScripts() {
  const browser = await launchChromium();
  try {
    const times = await measureSizes(browser);
    return ["slowest", "median"].flatMap((position) => rowsFor(position, times));
  } finally {
    await browser.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.table(await measurePageScripts());
