// "runtime/hello" while the runtime serves a page that makes Chrome write events faster than they are handed on, from
// the start of its session to the end of a run: one of 2,000 small frames, and one that floods DOM events while the
// large answers of its captures and observation are read. The runtime reads on past the events that wait behind those
// answers (see src/protocol/wire/routing.h), so a hello waits for the frames ahead of it in the pipe alone: above all
// a large answer that the SDK host is still writing.
//
// As in bench/whole-run.js, hellos whose flight overlaps a stall of the SDK host's own loop are counted apart.
// The runtime's peak memory over the flood page's run is judged beside the quiet page's.
//
// Beside them, the runtime's own part of such a wait, without a browser: a hello written behind a run of small events
// that the SDK writes at once, as it does those that piled up behind a large answer. The events belong to no
// subscription, so the runtime reads and sets each aside and drops it in its turn.

import { fileURLToPath } from "node:url";
import { click, done, encodeFrame, startRig } from "../harness/testing/index.js";
import {
  HELLO_LIMIT_MS,
  benchContext,
  helloLatencies,
  helloProbe,
  median,
  percentile,
  processStats,
} from "./support.js";

// The quiet page, then the flood page.
const PAGES = [
  ["/many-frames.html", "Like the gallery"],
  ["/event-flood.html", "Stop the ticker"],
];
const FLOOD_PEAK_LIMIT_MB = 100;

async function measurePage(page, button) {
  const t = benchContext();
  const rig = await startRig(t);
  try {
    const stopHellos = helloProbe(rig.host);
    const startedAt = performance.now();
    const { session, run } = await rig.open(page);
    const result = await run([click(button), done()]).catch((error) => ({ ok: false, reason: error.message }));
    const wallMs = performance.now() - startedAt;
    const hellos = helloLatencies(await stopHellos());
    const { peakMB } = await processStats(rig.host.runtime.pid);
    await session.close();
    return { page, result, wallMs, hellos, peakMB };
  } finally {
    await t.stop();
  }
}

/** A page's row; beside the flood page's, the quiet page's figure. */
function rowFor({ page, result, wallMs, hellos, peakMB }, quiet) {
  const [p99, clearP99] = [percentile(hellos.all, 0.99), percentile(hellos.clear, 0.99)];
  const quietFigure =
    quiet.page === page ? "" : `${percentile(quiet.hellos.clear, 0.99).toFixed(1)} ms clear on ${quiet.page}; `;
  const outcome = result.ok ? "the run worked" : `the run failed (${result.reason.split("\n")[0]})`;
  return {
    issue: 26,
    figure: `runtime/hello from session/start to the run's end on ${page}, 99th percentile`,
    measured:
      `${clearP99.toFixed(1)} ms clear of the SDK host's stalls (${hellos.clear.length} of ${hellos.all.length}); ` +
      `${p99.toFixed(1)} ms of all, slowest ${Math.max(...hellos.all).toFixed(0)} ms`,
    reference:
      quietFigure +
      `${outcome} in ${(wallMs / 1000).toFixed(1)} s, runtime peak memory ${Math.round(peakMB)} MB; ` +
      `the SDK host's loop stood still ${hellos.hostStalls.length} times`,
    goal: `at most ${HELLO_LIMIT_MS} ms`,
    met: result.ok && clearP99 <= HELLO_LIMIT_MS,
  };
}

const RUN_EVENTS = 50_000;
const RUN_ROUNDS = 5;

/** An event of a page that rewrites an attribute, as the SDK forwards it, of about 230 bytes. */
function attributeEvent(n) {
  const args = [{ nodeId: 1000 + n, name: "data-tick", value: String(n) }];
  const params = { subscriptionId: "s:0", method: "DOM.attributeModified", args, sessionId: "A".repeat(32) };
  return encodeFrame({ jsonrpc: "2.0", method: "bridge/event", params });
}

async function measureHelloBehindEvents() {
  const t = benchContext();
  const rig = await startRig(t);
  try {
    await rig.host.hello();
    const run = Buffer.concat(Array.from({ length: RUN_EVENTS }, (_, n) => attributeEvent(n)));
    const times = [];
    for (let round = 0; round < RUN_ROUNDS; round++) {
      const startedAt = performance.now();
      rig.host.runtime.writeRaw(run);
      await rig.host.hello();
      times.push(performance.now() - startedAt);
    }
    return { ms: median(times), bytes: run.length };
  } finally {
    await t.stop();
  }
}

function rowBehindEvents({ ms, bytes }) {
  return {
    issue: 40,
    figure: `runtime/hello written behind ${RUN_EVENTS.toLocaleString("en")} small events written at once`,
    measured: `${ms.toFixed(1)} ms to its answer, median of ${RUN_ROUNDS}`,
    reference: `${(bytes / 1e6).toFixed(1)} MB of events, ${((RUN_EVENTS / ms) * 1000).toFixed(0)} events a second`,
    goal: "",
  };
}

/** The runtime's peak memory on the flood page, beside the quiet one's. */
function rowPeakMemory(quiet, flood) {
  return {
    issue: 40,
    figure: `the runtime's peak memory over a run on ${flood.page}`,
    measured: `${Math.round(flood.peakMB)} MB`,
    reference: `${Math.round(quiet.peakMB)} MB on ${quiet.page}`,
    goal: `at most ${FLOOD_PEAK_LIMIT_MB} MB`,
    met: flood.result.ok && flood.peakMB <= FLOOD_PEAK_LIMIT_MB,
  };
}

/** Answers rows of {issue, figure, measured, reference, goal, met}. */
export async function measureBusyPages() {
  const runs = [];
  for (const [page, button] of PAGES) runs.push(await measurePage(page, button));
  const rows = runs.map((run) => rowFor(run, runs[0]));
  rows.push(rowPeakMemory(...runs));
  rows.push(rowBehindEvents(await measureHelloBehindEvents()));
  return rows;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.table(await measureBusyPages());
