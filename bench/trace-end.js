// How long a page keeps a caller waiting while Chrome ends a trace: the longest reply of a no-op evaluate and of an
// element call sent one after the other from "Tracing.end" until the trace is complete, beside the same calls while the
// trace runs. The trace is started as the runtime starts its own and lasts as long as a pre-roll that nobody claims,
// on a grid of 1,000 rows that scrolls itself on every frame, so that it holds as much data as a busy page's. Chrome's
// own behaviour, and the reason why an action does not begin while the runtime ends a trace.
//
//   node bench/trace-end.js        prints every trace's figures, then the rows

import { readFileSync } from "node:fs";
import { launchChromium, openPage } from "../tests/page/support.js";
import { median } from "./support.js";

const ROUNDS = 6;
// As long as a pre-roll that nobody claims.
const TRACE_LENGTH_MS = 10_000;
// The longest that an action's element call waits for its element.
const ELEMENT_CALL_TIMEOUT_MS = 2000;
const GRID = readFileSync(new URL("../harness/sites/pages/slotted-grid.js", import.meta.url), "utf8");

const TRACING_START_PARAMS = {
  bufferUsageReportingInterval: 250,
  categories: "devtools.timeline,disabled-by-default-devtools.timeline",
  options: "record-as-much-as-possible",
  transferMode: "ReportEvents",
};

// The grid scrolls itself on every frame, as a busy page does, so that every trace has work to report.
const busyGridPage = `<body style="margin: 0">
  <slotted-grid id="grid" columns="Name,Email" mode="open"></slotted-grid>
  <button id="edit">Edit</button>
  <script>${GRID}</script>
  <script>
    grid.setRows(Array.from({ length: 1000 }, (_, i) => ["Person " + i, "person" + i + "@example.com"]));
    const scroller = grid.shadowRoot ? grid.shadowRoot.querySelector(".scroller") : null;
    let down = true;
    const step = () => {
      if (scroller) scroller.scrollTop += down ? 40 : -40;
      if (scroller && (scroller.scrollTop <= 0 || scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight)) down = !down;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  </script>`;

async function replyMs(call) {
  const startedAt = performance.now();
  await call();
  return performance.now() - startedAt;
}

const calls = (page) => ({
  evaluate: () => page.evaluate(() => true),
  locator: () =>
    page.locator("#edit").evaluate((element) => element.id, undefined, { timeout: ELEMENT_CALL_TIMEOUT_MS }),
});

// One trace: its reply times while it runs, and while it ends.
async function measureRound(browserSession, page) {
  const { evaluate, locator } = calls(page);
  const complete = new Promise((resolve) => browserSession.once("Tracing.tracingComplete", resolve));
  let dataBytes = 0;
  const count = ({ value }) => (dataBytes += JSON.stringify(value).length);
  browserSession.on("Tracing.dataCollected", count);
  await browserSession.send("Tracing.start", TRACING_START_PARAMS);
  await new Promise((resolve) => setTimeout(resolve, TRACE_LENGTH_MS));
  const atRest = { evaluate: await replyMs(evaluate), locator: await replyMs(locator) };

  // Calls go out one after the other until the trace is complete, as an action's calls would.
  const endedAt = performance.now();
  let completed = false;
  const ending = browserSession.send("Tracing.end");
  complete.then(() => (completed = true));
  const whileEnding = { evaluate: 0, locator: 0 };
  while (!completed) {
    whileEnding.evaluate = Math.max(whileEnding.evaluate, await replyMs(evaluate));
    whileEnding.locator = Math.max(whileEnding.locator, await replyMs(locator).catch(() => Infinity));
  }
  await ending;
  await complete;
  browserSession.off("Tracing.dataCollected", count);
  return {
    dataBytes,
    atRest,
    whileEnding,
    completeMs: performance.now() - endedAt,
  };
}

// Chrome's, not the runtime's: a figure without a goal.
function row(figure, values) {
  const longest = Math.max(...values);
  return {
    issue: "",
    figure,
    measured: `median ${Math.round(median(values))} ms, longest ${Number.isFinite(longest) ? Math.round(longest) : "timed out"}`,
    reference: `${values.length} traces of ${TRACE_LENGTH_MS / 1000} s`,
    goal: "",
  };
}

/** Answers rows of {figure, measured, reference, goal, met}. */
export async function measureTraceEnd({ log = () => {} } = {}) {
  const browser = await launchChromium();
  try {
    const page = await openPage(browser, busyGridPage, { viewport: { width: 1280, height: 800 } });
    const browserSession = await browser.newBrowserCDPSession();
    const rounds = [];
    while (rounds.length < ROUNDS) {
      const round = await measureRound(browserSession, page);
      log(round);
      rounds.push(round);
    }
    const of = (phase, call) => rounds.map((round) => round[phase][call]);
    return [
      row("no-op evaluate while a trace runs", of("atRest", "evaluate")),
      row("no-op evaluate while a trace ends, longest of a trace", of("whileEnding", "evaluate")),
      row("element call while a trace ends, longest of a trace", of("whileEnding", "locator")),
      row(
        "end of a trace, to its completion",
        rounds.map(({ completeMs }) => completeMs),
      ),
    ];
  } finally {
    await browser.close();
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const rows = await measureTraceEnd({ log: (round) => console.log(JSON.stringify(round)) });
  for (const { figure, measured, reference } of rows) console.log(`${figure}: ${measured} (${reference})`);
}
