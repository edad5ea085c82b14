// "runtime/hello" while the runtime serves a page that makes Chrome write events faster than they are handed on, from
// the start of its session to the end of a run: one of 2,000 small frames, and one that floods DOM events while the
// large answers of its captures and observation are read. The runtime reads on past the events that wait behind those
// answers (see src/protocol/wire/routing.h), so a hello waits for the frames ahead of it in the pipe alone: above all
// a large answer that the SDK host is still writing.
//
// As in bench/whole-run.js, hellos whose flight overlaps a stall of the SDK host's own loop are counted apart.

import { fileURLToPath } from "node:url";
import { click, done, startRig } from "../harness/testing/index.js";
import { HELLO_LIMIT_MS, benchContext, helloLatencies, helloProbe, percentile, processStats } from "./support.js";

const PAGES = [
  ["/many-frames.html", "Like the gallery"],
  ["/event-flood.html", "Stop the ticker"],
];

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

function rowFor({ page, result, wallMs, hellos, peakMB }) {
  const [p99, clearP99] = [percentile(hellos.all, 0.99), percentile(hellos.clear, 0.99)];
  const outcome = result.ok ? "the run worked" : `the run failed (${result.reason.split("\n")[0]})`;
  return {
    issue: 26,
    figure: `runtime/hello from session/start to the run's end on ${page}, 99th percentile`,
    measured:
      `${clearP99.toFixed(1)} ms clear of the SDK host's stalls (${hellos.clear.length} of ${hellos.all.length}); ` +
      `${p99.toFixed(1)} ms of all, slowest ${Math.max(...hellos.all).toFixed(0)} ms`,
    reference:
      `${outcome} in ${(wallMs / 1000).toFixed(1)} s, runtime peak memory ${Math.round(peakMB)} MB; ` +
      `the SDK host's loop stood still ${hellos.hostStalls.length} times`,
    goal: `at most ${HELLO_LIMIT_MS} ms`,
    met: result.ok && clearP99 <= HELLO_LIMIT_MS,
  };
}

/** Answers rows of {issue, figure, measured, reference, goal, met}. */
export async function measureBusyPages() {
  const rows = [];
  for (const [page, button] of PAGES) rows.push(rowFor(await measurePage(page, button)));
  return rows;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.table(await measureBusyPages());
