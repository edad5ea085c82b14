// Script time of a scan position on pages of 5,000 and 20,000 elements, beside Playwright's ariaSnapshot().
//
// A position also snapshots the subtree of everything it finds. The one that first hits the wrapper around a page's
// content therefore pays for the whole page, so the slowest position is reported beside the median one.
//
// Also what the kept built-ins cost: a call of a script before its own work, and a method called through natives.js
// beside the same call made directly, in the page.

import { fileURLToPath } from "node:url";
import { beginScan, scripts } from "../tests/page/scan.js";
import { CONTAINER_KEY, launchChromium, openPage, script } from "../tests/page/support.js";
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

/** A small script and one that joins most of the shared modules, each beside the same work done by a plain function. */
const CALLED_SCRIPTS = [
  ["probes/selector_count.js", "p", (selector) => document.querySelectorAll(selector).length],
  ["text/search_bundle.js", [], () => ({ flat: [], sources: [], ownerNames: [], neighborLabels: [] })],
];
const MAX_SCRIPT_CALL_US = 50;
const TEXT = "  Tea   from   Uji, green  ";
/** Each call through natives.js, beside the same call made directly. */
const NATIVE_CALLS = {
  "natives.trim(text)": [(natives, text) => natives.trim(text), (text) => text.trim()],
  "natives.replace(text, pattern, ' ')": [
    (natives, text) => natives.replace(text, /\s+/g, " "),
    (text) => text.replace(/\s+/g, " "),
  ],
  "natives.test(/Uji/, text)": [(natives, text) => natives.test(/Uji/, text), (text) => /Uji/.test(text)],
  "natives.map(list, fn)": [
    (natives, text) => natives.map([text, text], (x) => x),
    (text) => [text, text].map((x) => x),
  ],
};
const MAX_NATIVE_CALL_NS = 150;

/** Nanoseconds a call of each of `calls`, after a warm-up, in the page. */
function perCallNs(page, calls, rounds) {
  return page.evaluate(
    ({ calls, rounds }) => {
      const time = (call) => {
        for (let i = 0; i < 1000; i++) call();
        const startedAt = performance.now();
        for (let i = 0; i < rounds; i++) call();
        return ((performance.now() - startedAt) * 1e6) / rounds;
      };
      return calls.map((call) => time((0, eval)(call)));
    },
    { calls, rounds },
  );
}

async function measureCalls(browser) {
  const page = await openPage(browser, "<p>Tea</p>");
  const rows = [];
  for (const [path, argument, plain] of CALLED_SCRIPTS) {
    const joined = String(script(`browser_assets/js/${path}`));
    const once = (fn) => `(() => { const fn = (${fn}); return () => fn(${JSON.stringify(argument)}); })()`;
    const calls = [once(joined), once(plain)];
    const [scriptNs, plainNs] = await perCallNs(page, calls, 2000);
    const overheadUs = (scriptNs - plainNs) / 1000;
    rows.push({
      issue: 26,
      figure: `a call of ${path} beyond its own work`,
      measured: `${overheadUs.toFixed(1)} µs`,
      reference: `the work alone ${(plainNs / 1000).toFixed(1)} µs`,
      goal: `at most ${MAX_SCRIPT_CALL_US} µs`,
      met: overheadUs <= MAX_SCRIPT_CALL_US,
    });
  }
  const natives = `window[${JSON.stringify(CONTAINER_KEY)}].__builtins__.natives`;
  for (const [figure, [kept, direct]] of Object.entries(NATIVE_CALLS)) {
    const text = JSON.stringify(TEXT);
    const calls = [
      `(() => { const fn = (${kept}), natives = ${natives}; return () => fn(natives, ${text}); })()`,
      `(() => { const fn = (${direct}); return () => fn(${text}); })()`,
    ];
    const [keptNs, directNs] = await perCallNs(page, calls, 200000);
    rows.push({
      issue: 26,
      figure,
      measured: `${Math.round(keptNs)} ns`,
      reference: `the direct call ${Math.round(directNs)} ns`,
      goal: `at most ${MAX_NATIVE_CALL_NS} ns more`,
      met: keptNs - directNs <= MAX_NATIVE_CALL_NS,
    });
  }
  await page.context().close();
  return rows;
}

/** Answers rows of {figure, measured, reference, goal, met}. */
export async function measurePageScripts() {
  const browser = await launchChromium();
  try {
    const times = await measureSizes(browser);
    return [...["slowest", "median"].flatMap((position) => rowsFor(position, times)), ...(await measureCalls(browser))];
  } finally {
    await browser.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.table(await measurePageScripts());
