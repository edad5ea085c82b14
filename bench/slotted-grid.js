// A component's grid of 1,000 and of 4,000 rows, whose texts are light-DOM children assigned to the slots of a scroller
// in its shadow root: the script time of a scan position, which sweeps the scroller through its range, and of the
// search bundle of what the scan found. Both should grow with the rows as the page's own rendering does, and no faster.

import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { beginScan, scripts } from "../tests/page/scan.js";
import { launchChromium, openPage } from "../tests/page/support.js";
import { elapsedMs, median } from "./support.js";

const SIZES = [1000, 4000];
const ROUNDS = 3;
const MAX_GROWTH = 5;
const GRID = readFileSync(new URL("../harness/sites/pages/slotted-grid.js", import.meta.url), "utf8");

const gridPage = (rows) => `<body style="margin: 0">
  <slotted-grid id="grid" columns="Name,Email"></slotted-grid>
  <script>${GRID}</script>
  <script>
    grid.setRows(Array.from({ length: ${rows} }, (_, i) => ["Person " + i, "person" + i + "@example.com"]));
  </script>`;

async function measureRound(page) {
  const scan = await beginScan(page);
  const answer = await scan.at(0);
  await page.evaluate(scripts.teardown);
  const requests = answer.e.map(({ selector }) => ({ selector, isSelf: true }));
  const bundleMs = await elapsedMs(() => page.evaluate(scripts.searchBundle, requests));
  return { scanMs: answer.perPositionResults[0].perPositionWallMs, bundleMs };
}

async function measureSize(browser, rows) {
  const page = await openPage(browser, gridPage(rows), { viewport: { width: 1280, height: 800 } });
  const rounds = [];
  while (rounds.length < ROUNDS) rounds.push(await measureRound(page));
  await page.context().close();
  return Object.fromEntries(["scanMs", "bundleMs"].map((name) => [name, median(rounds.map((round) => round[name]))]));
}

function growthRow(figure, [small, large]) {
  return {
    figure: `${figure}, four times the rows`,
    measured: `${(large / small).toFixed(1)} times`,
    reference: `${Math.round(small)} ms for ${SIZES[0]} rows`,
    goal: `at most ${MAX_GROWTH} times`,
    met: large <= MAX_GROWTH * small,
  };
}

/** Answers rows of {figure, measured, reference, goal, met}. */
export async function measureSlottedGrid() {
  const browser = await launchChromium();
  try {
    const sizes = [];
    for (const rows of SIZES) sizes.push(await measureSize(browser, rows));
    return [
      growthRow(
        "script time of a scan position on a slotted grid",
        sizes.map(({ scanMs }) => scanMs),
      ),
      growthRow(
        "search bundle of a slotted grid's rows",
        sizes.map(({ bundleMs }) => bundleMs),
      ),
    ];
  } finally {
    await browser.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.table(await measureSlottedGrid());
