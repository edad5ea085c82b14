// How long a second session takes to start on a running browser, beside Playwright's own new context, new page and
// navigation in a browser of the same kind.
//
// A new session first ends the pre-roll trace of the one before it, if that began less than ten seconds ago. Chrome
// often takes five seconds to end a trace during which a renderer started, so the two cases are reported apart.

import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { Browsers, SdkHost, Site, runtimeCommand } from "../harness/testing/index.js";
import { elapsedMs, median } from "./support.js";

const ROUNDS = 5;
const MAX_RATIO = 1.5;
/** Until a pre-roll has expired and Chrome has ended it. */
const PRE_ROLL_OVER_MS = 16_000;

async function playwrightMs(browser, url) {
  let context;
  const ms = await elapsedMs(async () => {
    context = await browser.newContext();
    await (await context.newPage()).goto(url, { waitUntil: "domcontentloaded" });
  });
  await context.close();
  return ms;
}

/** Starts two sessions in a row. The first stays open, so the second meets its pre-roll and its renderer. */
async function twoSessionsMs(host, startUrl) {
  const sessions = [];
  const start = () => elapsedMs(async () => sessions.push(await host.startSession({ browser: { startUrl } })));
  const times = [await start(), await start()];
  for (const session of sessions) await session.close();
  return times;
}

async function measureRounds(host, browser, url) {
  await (await browser.newPage()).goto(url);
  await host.startSession({ browser: { startUrl: url } });
  const [reference, idle, tracing] = [[], [], []];
  for (let round = 0; round < ROUNDS; round++) {
    await sleep(PRE_ROLL_OVER_MS / 2);
    reference.push(await playwrightMs(browser, url));
    await sleep(PRE_ROLL_OVER_MS / 2);
    const [first, second] = await twoSessionsMs(host, url);
    idle.push(first);
    tracing.push(second);
  }
  return [reference, idle, tracing].map(median);
}

/** Answers rows of {figure, measured, reference, goal, met}. */
export async function measureSecondSession() {
  const logDirectory = await mkdtemp(path.join(tmpdir(), "galvertine-bench-"));
  const site = await Site.start();
  const browsers = new Browsers();
  const host = new SdkHost(runtimeCommand({}, { GALVERTINE_LOG_DIR: logDirectory }));
  try {
    const [reference, idle, tracing] = await measureRounds(host, await browsers.launch(), site.page("<h1>Hello</h1>"));
    const row = (situation, ms) => ({
      figure: `start of a second session, ${situation}`,
      measured: `${Math.round(ms)} ms`,
      reference: `${Math.round(reference)} ms`,
      goal: `at most ${MAX_RATIO} times`,
      met: ms <= MAX_RATIO * reference,
    });
    return [row("no trace running", idle), row("during a pre-roll", tracing)];
  } finally {
    await host.stop();
    await Promise.all([browsers.closeAll(), site.close(), rm(logDirectory, { recursive: true })]);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.table(await measureSecondSession());
